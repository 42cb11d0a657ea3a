// The takers' page: reads one test from the database question by question, keeps the attempt in
// local storage so that nothing is lost on a reload, and writes the result record under one key,
// so that a retried send never makes a second record. The classroom server issues that key and
// the questions when the attempt starts, and scores the result; the cloud database takes a key
// the page makes itself.
"use strict";

const Scoring = globalThis.ExamoraScoring;
const CONFIG_URL = new URL("config.json", document.currentScript ? document.currentScript.src : location.href);
const LETTERS = "абвгдежзиклмнопрстуфхцчшщъыьэюя"; // as the editor letters them: ё and й left out
const PUSH_CHARS = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
const KEEP_QUESTIONS = 3; // pictures are big: only the current question and its neighbours

const app = document.getElementById("app");
let database = "";
let classroom = false; // the page's own origin is the database: the classroom server
let testId = "";
let meta = null; // the test's scalar members and the number of its questions
let attempt = null;
const questions = new Map(); // uploaded index -> promise of the question object

// ---- small helpers ----

function element(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === "text") node.textContent = value;
    else if (key === "on") for (const [event, handler] of Object.entries(value)) node.addEventListener(event, handler);
    else if (key in node && typeof value !== "string") node[key] = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

function show(...nodes) {
  app.replaceChildren(...nodes);
  const focus = app.querySelector("[data-focus]") || app.querySelector("h1, h2");
  if (focus) {
    if (!focus.hasAttribute("tabindex") && !focus.matches("button, input")) focus.setAttribute("tabindex", "-1");
    focus.focus({ preventScroll: true });
  }
  window.scrollTo(0, 0);
}

function randomChars(count) {
  const bytes = new Uint8Array(count);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => PUSH_CHARS[b % 64]).join("");
}

// The database's push key: 8 characters of the time in milliseconds, then 12 random ones.
function pushKey() {
  let time = Date.now();
  let head = "";
  for (let i = 0; i < 8; i += 1) {
    head = PUSH_CHARS[time % 64] + head;
    time = Math.floor(time / 64);
  }
  return head + randomChars(12);
}

function randomInt(limit) {
  const value = new Uint32Array(1);
  crypto.getRandomValues(value);
  return value[0] % limit;
}

function shuffled(list) {
  const copy = list.slice();
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = randomInt(i + 1);
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

function deviceId() {
  let id = localStorage.getItem("examora.deviceid");
  if (!id) {
    id = randomChars(20);
    localStorage.setItem("examora.deviceid", id);
  }
  return id;
}

// Short: the system and the browser with their major versions.
function deviceName() {
  const ua = navigator.userAgent;
  const pick = (pattern) => (ua.match(pattern) || [])[1];
  let system = "Устройство";
  if (/Android/.test(ua)) system = "Android " + (pick(/Android ([\d]+)/) || "");
  else if (/iPhone|iPad|iPod/.test(ua)) system = "iOS " + (pick(/OS (\d+)/) || "");
  else if (/Windows/.test(ua)) system = "Windows";
  else if (/Mac OS X/.test(ua)) system = "macOS";
  else if (/CrOS/.test(ua)) system = "ChromeOS";
  else if (/Linux/.test(ua)) system = "Linux";
  let browser = "";
  const browsers = [["Edge", /Edg\w*\/(\d+)/], ["Opera", /OPR\/(\d+)/], ["Яндекс", /YaBrowser\/(\d+)/],
    ["Firefox", /(?:Firefox|FxiOS)\/(\d+)/], ["Chrome", /(?:Chrome|CriOS)\/(\d+)/], ["Safari", /Version\/(\d+).*Safari/]];
  for (const [name, pattern] of browsers) {
    const version = pick(pattern);
    if (version) {
      browser = name + " " + version;
      break;
    }
  }
  return [system.trim(), browser].filter(Boolean).join(", ");
}

// ---- storage ----

function storageKey(id) {
  return "examora.attempt." + id;
}

function save() {
  if (attempt) localStorage.setItem(storageKey(testId), JSON.stringify(attempt));
}

function loadAttempt(id) {
  try {
    return JSON.parse(localStorage.getItem(storageKey(id)) || "null");
  } catch {
    return null;
  }
}

// ---- the database ----

async function fetchJson(path, query = "") {
  const response = await fetch(database + "/" + path + ".json" + query, { cache: "no-store" });
  if (!response.ok) throw new Error("HTTP " + response.status);
  return response.json();
}

async function readDatabaseRoot() {
  try {
    const response = await fetch(CONFIG_URL, { cache: "no-store" });
    if (response.ok) {
      const config = await response.json();
      if (config && typeof config.database === "string" && config.database) return config.database.replace(/\/+$/, "");
    }
  } catch {
    // no config beside the page: the page's own origin is the database
  }
  classroom = true;
  return location.origin;
}

// The server's Russian reason from a refusal's body; empty when it gave none.
async function refusalText(response) {
  try {
    const body = await response.json();
    if (body && typeof body.error === "string") return body.error;
  } catch {
    // not JSON: no reason to show
  }
  return "";
}

// The classroom server's attempt: its key and the questions in the order to present them. Throws
// on a network failure; a refusal comes back as { error }.
async function requestAttempt(person) {
  const response = await fetch(database + "/attempts/" + encodeURIComponent(testId) + ".json", {
    method: "POST", headers: { "Content-Type": "application/json" }, cache: "no-store",
    body: JSON.stringify({ surname: person.surname, name: person.name, group: person.group, deviceid: deviceId(), device: deviceName() }),
  });
  if (!response.ok) return { error: (await refusalText(response)) || "Не удалось начать тест: ошибка сервера (" + response.status + ")." };
  let issued = null;
  try {
    issued = await response.json();
  } catch {
    // checked below
  }
  const valid = issued && typeof issued.key === "string" && /^[-0-9A-Za-z_]{20}$/.test(issued.key) && Array.isArray(issued.questions) &&
    issued.questions.length > 0 && issued.questions.every((q) => Number.isInteger(q) && q >= 0 && q < meta.count);
  return valid ? { key: issued.key, order: issued.questions } : { error: "Не удалось начать тест: сервер ответил непонятно." };
}

function readTestId() {
  const query = new URLSearchParams(location.search).get("id");
  if (query) return query;
  if (location.hash.length > 1) return decodeURIComponent(location.hash.slice(1));
  const segments = location.pathname.split("/").filter(Boolean);
  const last = segments.length ? decodeURIComponent(segments[segments.length - 1]) : "";
  return last === "index.html" ? "" : last;
}

async function readMeta() {
  const scalars = await fetchJson("tests/" + encodeURIComponent(testId), "?shallow=true");
  if (scalars === null || typeof scalars !== "object") return null;
  const keys = scalars.test === true ? await fetchJson("tests/" + encodeURIComponent(testId) + "/test", "?shallow=true") : null;
  return {
    title: typeof scalars.title === "string" ? scalars.title : "",
    shuffle: scalars.shuffle === true,
    maxqsts: Number.isInteger(scalars.maxqsts) ? scalars.maxqsts : -1,
    count: keys && typeof keys === "object" ? Object.keys(keys).length : 0,
  };
}

function question(index) {
  if (!questions.has(index)) {
    const loading = fetchJson("tests/" + encodeURIComponent(testId) + "/test/" + index).then((value) => {
      if (!value || typeof value !== "object") throw new Error("no question");
      return value;
    });
    loading.catch(() => questions.delete(index));
    questions.set(index, loading);
  }
  return questions.get(index);
}

function forgetFarQuestions(position) {
  const keep = new Set();
  for (let p = position - 1; p <= position + KEEP_QUESTIONS - 2; p += 1) if (attempt.order[p] !== undefined) keep.add(attempt.order[p]);
  for (const index of questions.keys()) if (!keep.has(index)) questions.delete(index);
}

// Records what scoring needs from a question, so the question itself need not be kept.
function remember(index, value) {
  const answers = Array.isArray(value.answers) ? value.answers : [];
  // The classroom server keeps the key to itself and scores the result when it arrives.
  if (answers.length && !answers.some((a) => a && typeof a === "object" && "right" in a)) attempt.serverScores = true;
  if (!attempt.rights[index]) attempt.rights[index] = answers.flatMap((a, i) => (a && a.right === true ? [i] : []));
  if (!attempt.answerOrders[index]) {
    const order = answers.map((_, i) => i);
    attempt.answerOrders[index] = meta.shuffle ? shuffled(order) : order;
  }
  save();
}

// ---- screens ----

function showMessage(text, retry) {
  const nodes = [element("p", { class: "status", text, "data-focus": "" })];
  if (retry) nodes.push(element("div", { class: "row" }, [element("button", { type: "button", class: "primary grow", text: "Повторить", on: { click: retry } })]));
  show(...nodes);
}

function showStart() {
  document.title = meta.title || "Тест";
  // The lengths both databases take.
  const field = (id, caption, length) =>
    element("label", { class: "field", for: id }, [caption, element("input", { id, name: id, type: "text", maxlength: String(length), autocomplete: "off" })]);
  const start = element("button", { type: "button", id: "start", class: "primary grow", text: "Начать", disabled: true });
  const status = element("p", { id: "start-status", class: "note", role: "status" });
  const form = element("form", {}, [field("surname", "Фамилия", 100), field("name", "Имя", 100), field("group", "Группа", 50), element("div", { class: "row" }, [start]), status]);
  const value = (id) => form.querySelector("#" + id).value.trim();
  let starting = false;
  const update = () => { start.disabled = starting || !(value("surname") && value("name")); };
  form.addEventListener("input", update);
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (start.disabled) return;
    const person = { surname: value("surname"), name: value("name"), group: value("group") };
    if (!classroom) {
      begin(person);
      return;
    }
    starting = true;
    update();
    status.textContent = "Начинаем тест…";
    status.classList.remove("error");
    let issued;
    let offline = false;
    try {
      issued = await requestAttempt(person);
    } catch {
      offline = true;
      issued = { error: "Не удалось начать тест: нет связи с сервером." };
    }
    starting = false;
    start.textContent = offline ? "Повторить" : "Начать";
    if (issued.error) {
      status.textContent = issued.error;
      status.classList.add("error");
      update();
      start.focus();
      return;
    }
    begin(person, issued);
  });
  start.addEventListener("click", () => form.requestSubmit());
  show(element("h1", { text: meta.title || "Тест" }), element("p", { text: "Вопросов: " + presentedCount() }), form);
}

function presentedCount() {
  return meta.maxqsts >= 1 && meta.maxqsts < meta.count ? meta.maxqsts : meta.count;
}

// AIssued: the classroom server's key and question order; else the page chooses them.
function begin(person, issued) {
  let order = meta.count ? [...Array(meta.count).keys()] : [];
  const count = presentedCount();
  if (count < order.length) order = shuffled(order).slice(0, count).sort((a, b) => a - b);
  if (meta.shuffle) order = shuffled(order);
  if (issued) order = issued.order.slice();
  attempt = {
    key: issued ? issued.key : pushKey(), person, order, position: 0, started: new Date().toISOString(),
    checked: {}, rights: {}, answerOrders: {}, switched: false, state: "taking", result: null,
  };
  save();
  showQuestion();
}

function answered(index) {
  return (attempt.checked[index] || []).length > 0;
}

async function showQuestion() {
  const position = attempt.position;
  const index = attempt.order[position];
  if (index === undefined) return finish(false);
  let value;
  try {
    value = await question(index);
  } catch {
    showMessage("Нет связи с сервером", showQuestion);
    return;
  }
  if (attempt.state !== "taking" || attempt.position !== position) return;
  remember(index, value);
  forgetFarQuestions(position);
  const next = attempt.order[position + 1];
  if (next !== undefined) question(next).catch(() => {});

  const total = attempt.order.length;
  const multi = value.type === 1;
  const answers = Array.isArray(value.answers) ? value.answers : [];
  const checked = new Set(attempt.checked[index] || []);
  const hint = multi ? "Выберите один или несколько ответов" : "Выберите один ответ";
  const fieldset = element("fieldset", {}, [element("legend", { text: hint })]);
  attempt.answerOrders[index].forEach((uploaded, shown) => {
    const text = answers[uploaded] && typeof answers[uploaded].answer === "string" ? answers[uploaded].answer : "";
    const input = element("input", { type: multi ? "checkbox" : "radio", name: "answer", value: String(uploaded), checked: checked.has(uploaded) });
    input.addEventListener("change", () => {
      attempt.checked[index] = [...fieldset.querySelectorAll("input:checked")].map((i) => Number(i.value)).sort((a, b) => a - b);
      save();
      strip.querySelectorAll("button")[position].classList.toggle("answered", answered(index));
    });
    fieldset.append(element("label", { class: "answer" }, [input, element("span", { text: (LETTERS[shown] || "") + ") " + text })]));
  });

  const strip = element("ol", { class: "strip", "aria-label": "Вопросы" });
  attempt.order.forEach((qIndex, p) => {
    const button = element("button", {
      type: "button", text: String(p + 1), class: answered(qIndex) ? "answered" : "",
      "aria-label": "Вопрос " + (p + 1) + (answered(qIndex) ? ", есть ответ" : ", без ответа"),
      on: { click: () => go(p) },
    });
    if (p === position) button.setAttribute("aria-current", "true");
    strip.append(element("li", {}, [button]));
  });

  const nodes = [element("p", { class: "counter", id: "counter", text: "Вопрос " + (position + 1) + " из " + total }), strip,
    element("h1", { class: "question", text: typeof value.qst === "string" ? value.qst : "" })];
  if (typeof value.image === "string" && value.image.trim()) {
    const source = "data:image/png;base64," + value.image.replace(/[^A-Za-z0-9+/=]/g, "");
    nodes.push(element("button", { type: "button", class: "picture", "aria-label": "Открыть рисунок во весь экран", on: { click: () => openViewer(source) } },
      [element("img", { src: source, alt: "Рисунок к вопросу" })]));
  }
  nodes.push(fieldset);
  const last = position === total - 1;
  nodes.push(element("div", { class: "row" }, [
    element("button", { type: "button", id: "back", class: "grow", text: "Назад", disabled: position === 0, on: { click: () => go(position - 1) } }),
    element("button", { type: "button", id: "next", class: "primary grow", text: last ? "Завершить" : "Далее", on: { click: () => (last ? askFinish() : go(position + 1)) } }),
  ]));
  nodes.push(element("button", { type: "button", id: "abort", class: "abort", text: "Прервать тест", on: { click: askAbort } }));
  show(...nodes);
}

function go(position) {
  attempt.position = position;
  save();
  showQuestion();
}

function confirmBox(text, yes, no) {
  const dialog = document.getElementById("confirm");
  document.getElementById("confirm-text").textContent = text;
  const yesButton = document.getElementById("confirm-yes");
  const noButton = document.getElementById("confirm-no");
  yesButton.textContent = yes;
  noButton.textContent = no;
  return new Promise((resolve) => {
    const close = (answer) => {
      yesButton.onclick = noButton.onclick = dialog.oncancel = null;
      dialog.close();
      resolve(answer);
    };
    yesButton.onclick = () => close(true);
    noButton.onclick = () => close(false);
    dialog.oncancel = () => close(false);
    dialog.showModal();
    noButton.focus();
  });
}

async function askFinish() {
  const left = attempt.order.filter((index) => !answered(index)).length;
  if (left === 0 || (await confirmBox("Остались вопросы без ответа: " + left + ". Завершить тест?", "Завершить", "Вернуться"))) finish(false);
}

async function askAbort() {
  if (await confirmBox("Прервать тест? Учитель увидит, что тест прерван.", "Прервать тест", "Вернуться")) finish(true);
}

function openViewer(source) {
  const viewer = document.getElementById("viewer");
  document.getElementById("viewer-image").src = source;
  viewer.hidden = false;
  document.getElementById("viewer-close").focus();
}

function closeViewer() {
  document.getElementById("viewer").hidden = true;
  document.getElementById("viewer-image").removeAttribute("src");
}

async function finish(aborted) {
  let right = 0;
  if (!aborted) {
    showMessage("Подсчёт результата…");
    try {
      for (const index of attempt.order) if (!attempt.rights[index]) remember(index, await question(index));
    } catch {
      showMessage("Нет связи с сервером", () => finish(aborted));
      return;
    }
    right = attempt.order.filter((index) => Scoring.isRight(attempt.rights[index], attempt.checked[index] || [])).length;
  }
  const total = attempt.order.length;
  attempt.result = {
    surname: attempt.person.surname, name: attempt.person.name, group: attempt.person.group,
    started: attempt.started, ended: new Date().toISOString(), mark: aborted ? -1 : Scoring.mark(right, total),
    tid: testId, rid: attempt.key, switched: attempt.switched, aborted, device: deviceName(), deviceid: deviceId(),
    answers: attempt.order.map((index) => ({ q: index, a: attempt.checked[index] || [] })),
  };
  attempt.right = right;
  attempt.markFromServer = !aborted && attempt.serverScores === true;
  attempt.state = "pending";
  save();
  questions.clear();
  showResult();
  send();
}

function showResult() {
  const r = attempt.result;
  const total = attempt.order.length;
  const nodes = [element("h1", { text: meta ? meta.title || "Тест" : "Тест" })];
  if (r.aborted) nodes.push(element("p", { class: "mark", id: "mark", text: "Тест прерван" }));
  else if (attempt.markFromServer && attempt.state !== "sent") nodes.push(element("p", { class: "mark later", id: "mark", text: "Оценка появится, когда результат дойдёт до учителя." }));
  else {
    nodes.push(element("p", { class: "mark", id: "mark", text: "Оценка: " + r.mark }));
    nodes.push(element("p", { id: "summary", text: "Вы правильно ответили на " + attempt.right + " " + Scoring.questionWord(attempt.right) + " из " + total + "." }));
  }
  const status = element("p", { id: "send-status", role: "status" });
  const actions = element("div", { class: "row" });
  nodes.push(status, actions);
  show(...nodes);
  updateSendStatus();
}

// sendState: sending, sent, failed (no network or a full disk: sending again may help) or
// refused (the server will not take it as it is); sendError is the server's reason.
function updateSendStatus() {
  const status = document.getElementById("send-status");
  const actions = app.querySelector(".row");
  if (!status || !actions) return;
  const texts = { sending: "Отправка результата…", sent: "Результат отправлен учителю.", failed: "Результат не отправлен: нет связи." };
  const state = attempt.sendState || "sending";
  status.textContent = (state === "failed" || state === "refused") && attempt.sendError ? attempt.sendError : texts[state] || texts.failed;
  status.classList.toggle("error", state === "failed" || state === "refused");
  actions.replaceChildren();
  if (state === "failed") actions.append(element("button", { type: "button", id: "resend", class: "primary grow", text: "Отправить ещё раз", on: { click: send } }));
  // A refused result stays on the phone; a new attempt is the way on.
  if (attempt.state === "sent" || state === "refused") actions.append(element("button", { type: "button", id: "again", class: "grow", text: "Пройти ещё раз", on: { click: again } }));
}

// { stored } with the record the server keeps, or { status, error } for a refusal; throws when
// no answer came.
async function putResult(id, record) {
  const response = await fetch(database + "/results/" + encodeURIComponent(id) + "/" + record.rid + ".json", {
    method: "PUT", headers: { "Content-Type": "application/json" }, body: JSON.stringify(record),
  });
  if (!response.ok) return { status: response.status, error: await refusalText(response) };
  // Sent only when the whole answer came back: the stored record, with the mark the classroom
  // server gave (the cloud database echoes the page's own).
  return { stored: await response.json() };
}

// The mark and the number of right answers as the server stored them.
function takeStored(stored) {
  if (!stored || typeof stored !== "object") return;
  if (Number.isInteger(stored.mark)) attempt.result.mark = stored.mark;
  if (Number.isInteger(stored.correct)) attempt.right = stored.correct;
}

async function send() {
  attempt.sendState = "sending";
  attempt.sendError = "";
  updateSendStatus();
  try {
    const answer = await putResult(testId, attempt.result);
    if (answer.status && !classroom) attempt.sendState = "failed";
    else if (answer.status) {
      // The classroom server's reasons are for the student. A full disk may be freed; another
      // refusal with a reason will not change by itself.
      const refused = answer.error && answer.status >= 400 && answer.status < 500;
      attempt.sendState = refused ? "refused" : "failed";
      attempt.sendError = answer.error || "Результат не отправлен: ошибка сервера (" + answer.status + ").";
    } else {
      takeStored(answer.stored);
      attempt.state = "sent";
      attempt.sendState = "sent";
    }
  } catch {
    attempt.sendState = "failed";
  }
  save();
  if (attempt.markFromServer) showResult();
  else updateSendStatus();
}

// Results of other tests left unsent on this browser go out whenever the page is opened.
async function sendOthers() {
  for (let i = 0; i < localStorage.length; i += 1) {
    const key = localStorage.key(i);
    if (!key.startsWith("examora.attempt.") || key === storageKey(testId)) continue;
    const other = loadAttempt(key.slice("examora.attempt.".length));
    if (!other || other.state !== "pending" || !other.result) continue;
    try {
      if ((await putResult(other.result.tid, other.result)).status) continue;
      other.state = "sent";
      other.sendState = "sent";
      localStorage.setItem(key, JSON.stringify(other));
    } catch {
      // still unsent: the next opening tries again
    }
  }
}

function again() {
  // A result the server refused is kept aside, out of the way of the new attempt.
  if (attempt && attempt.state !== "sent") localStorage.setItem("examora.refused." + testId + "." + attempt.key, JSON.stringify(attempt));
  localStorage.removeItem(storageKey(testId));
  attempt = null;
  showStart();
}

async function open() {
  showMessage("Загрузка теста…");
  try {
    meta = await readMeta();
  } catch {
    showMessage("Нет связи с сервером", open);
    return;
  }
  if (!meta) {
    showMessage("Тест не найден");
    return;
  }
  attempt = loadAttempt(testId);
  if (!attempt) showStart();
  else if (attempt.state === "taking") showQuestion();
  else {
    showResult();
    if (attempt.state === "pending") send();
  }
}

async function main() {
  document.getElementById("viewer-close").addEventListener("click", closeViewer);
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !document.getElementById("viewer").hidden) closeViewer();
  });
  document.addEventListener("visibilitychange", () => {
    if (document.hidden && attempt && attempt.state === "taking" && !attempt.switched) {
      attempt.switched = true;
      save();
    }
  });
  testId = readTestId();
  if (!testId) {
    showMessage("Тест не найден");
    return;
  }
  database = await readDatabaseRoot();
  // A result left unsent here is shown and sent even if the test is gone meanwhile.
  const kept = loadAttempt(testId);
  if (kept && kept.state === "pending" && kept.result) {
    attempt = kept;
    showResult();
    send();
  } else open();
  sendOthers();
}

main();
