// A button that asks for a new window, which the desktop program must refuse (and hand to the
// browser), as it would for a real workspace page.
document.getElementById("open-window").addEventListener("click", () => {
  window.open("/saved?opened=script");
});

// One click asking for twenty windows: the desktop hands out the first and drops the rest.
document.getElementById("open-many").addEventListener("click", () => {
  for (let i = 1; i <= 20; i += 1) {
    window.open(`https://partner.morvane.test/carriers?window=${i}`);
  }
});

// Twenty telephone navigations that no click started: the click only arms a timer, and a
// gesture carries through a page's timers for a second at most. The desktop starts the dialler
// for the first and drops the rest.
const dialStatus = document.getElementById("dial-loop-status");
document.getElementById("dial-loop").addEventListener("click", () => {
  dialStatus.textContent = "waiting";
  setTimeout(() => {
    let dialled = 0;
    const timer = setInterval(() => {
      dialled += 1;
      window.location.href = `tel:555010${dialled % 10}`;
      dialStatus.textContent = `dialled ${dialled}`;
      if (dialled === 20) {
        clearInterval(timer);
        dialStatus.textContent = "done";
      }
    }, 100);
  }, 1500);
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
