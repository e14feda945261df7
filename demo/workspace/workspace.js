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

// Twenty navigations to another site that no click started: the click only arms a timer, and a
// gesture carries through a page's timers for a second at most. The desktop hands the first to
// the browser and drops the rest.
const visitStatus = document.getElementById("visit-loop-status");
document.getElementById("visit-loop").addEventListener("click", () => {
  visitStatus.textContent = "waiting";
  setTimeout(() => {
    let visited = 0;
    const timer = setInterval(() => {
      visited += 1;
      window.location.href = `https://partner.morvane.test/carriers?visit=${visited}`;
      visitStatus.textContent = `visited ${visited}`;
      if (visited === 20) {
        clearInterval(timer);
        visitStatus.textContent = "done";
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
