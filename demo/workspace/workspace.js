// A button that asks for a new window, which the desktop program must refuse (and hand to the
// browser), as it would for a real workspace page.
document.getElementById("open-window").addEventListener("click", () => {
  window.open("/saved?opened=script");
});
