// Asks for the permission to show notifications, as a workspace page would before announcing
// incoming calls itself. The answer, and how many times it was asked, show on the page.
let asked = 0;
document.getElementById("ask-notifications").addEventListener("click", async () => {
  asked += 1;
  const answer = await Notification.requestPermission();
  document.getElementById("notify-permission").textContent = `${answer} after ${asked}`;
});
