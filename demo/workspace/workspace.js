// A button that asks for a new window, which the desktop program must refuse (and hand to the
// browser), as it would for a real workspace page.
document.getElementById("open-window").addEventListener("click", () => {
  window.open("/saved?opened=script");
});

// The desktop's controls belong to its own settings page: asked from here, the status is refused.
const bridgeCheck = document.getElementById("bridge-check");
if (!window.morvane) {
  bridgeCheck.textContent = "no desktop bridge";
} else {
  window.morvane.invoke("desktop_status").then(
    () => { bridgeCheck.textContent = "desktop status answered"; },
    (error) => { bridgeCheck.textContent = `desktop status refused: ${error}`; });
}
