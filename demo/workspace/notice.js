// A frame of the workspace page has no way to the desktop of its own.
document.getElementById("frame-bridge").textContent =
  typeof window.morvane === "undefined" ? "none" : "present";
