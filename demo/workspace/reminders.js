// Pushes the signed-in user's callbacks to Morvane Desktop, which raises a notification when one
// falls due (docs/bridge.md, "Pushing reminders"). The program keeps only the list it was sent
// last and stops trusting it 90 s after it arrived, so the whole list goes again every 30 s,
// whether or not anything changed, for as long as the page is open (hidden windows included).
(() => {
  'use strict';

  const PUSH_EVERY_MS = 30_000;
  // The program refuses the whole list when one entry lies outside this range around now, so
  // entries that are long past or too far ahead are left out rather than sent.
  const ACCEPTED_PAST_SECONDS = 120;
  const ACCEPTED_AHEAD_SECONDS = 86_400;

  const status = document.getElementById('reminder-status');
  const say = (text) => {
    if (status) status.textContent = text;
  };

  if (!window.morvane) {
    say('Open this page in Morvane Desktop to have its callbacks announced.');
    return;
  }

  const nowSeconds = () => Math.floor(Date.now() / 1000);
  const clockTime = (seconds) => new Date(seconds * 1000).toLocaleTimeString();

  // A callback's due time is fixed the first time the page sees it and kept for the tab's
  // session: the program tells reminders apart by id and due time together, so a due time that
  // moved on every push would be a new reminder each time. Storage a browser refuses falls back
  // to memory, which lasts as long as the page.
  const remembered = new Map();
  const recall = (key) => {
    try {
      return sessionStorage.getItem(key);
    } catch {
      return remembered.get(key) ?? null;
    }
  };
  const keep = (key, value) => {
    remembered.set(key, value);
    try {
      sessionStorage.setItem(key, value);
    } catch {
      // remembered in memory only
    }
  };
  const dueOf = (callback) => {
    const key = `morvane-demo-due:${callback.id}`;
    let due = Number(recall(key));
    if (!Number.isSafeInteger(due) || due <= 0) {
      due = nowSeconds() + callback.dueAfterSeconds;
      keep(key, String(due));
    }
    return due;
  };

  // Tells the demo server how the push went, so that its request log shows the page is still
  // pushing (a hidden window shows nothing on screen). A real workspace needs no such report.
  const report = (result, rows) => {
    const query = new URLSearchParams({ result, rows: rows.map((row) => `${row.id}:${row.due}`).join(',') });
    fetch(`/reminders/pushed?${query}`, { method: 'POST', cache: 'no-store' }).catch(() => {});
  };

  const push = async () => {
    let list;
    try {
      const answer = await fetch('/reminders.json', { cache: 'no-store' });
      if (!answer.ok) throw new Error(`the server answered ${answer.status}`);
      list = await answer.json();
    } catch (error) {
      say(`The callback list could not be fetched (${error.message}); the next try is in 30 s.`);
      return;
    }
    const now = nowSeconds();
    const rows = list.callbacks
      .map((callback) => ({ id: callback.id, due: dueOf(callback) }))
      .filter((row) => row.due >= now - ACCEPTED_PAST_SECONDS && row.due <= now + ACCEPTED_AHEAD_SECONDS);
    try {
      await window.morvane.invoke('sync_reminders', { identity: list.identity, rows });
    } catch (message) {
      say(`Morvane Desktop refused the callback list: ${message}`);
      report(`refused: ${message}`, rows);
      return;
    }
    const due = rows.map((row) => clockTime(row.due)).join(', ');
    say(rows.length
      ? `Callback due at ${due}; the list last went to Morvane Desktop at ${clockTime(now)}.`
      : `No callback ahead; the empty list last went to Morvane Desktop at ${clockTime(now)}.`);
    report('accepted', rows);
  };

  push();
  setInterval(push, PUSH_EVERY_MS);
})();
