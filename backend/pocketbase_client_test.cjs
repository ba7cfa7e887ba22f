// Drives orvane-backend with the unmodified npm client library, the way the front end calls it.
// Usage: node pocketbase_client_test.cjs PATH_TO_ORVANE_BACKEND  (NODE_PATH finds "pocketbase")
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const support = require("./client_test_support.cjs");

const binary = process.argv[2];
let backend;

before(async () => {
  backend = await support.startBackend(binary);
});

after(() => backend.stop());

const client = () => support.client(backend);
const mailedCode = (email) => support.mailedCode(backend, email);
const signedIn = (email, password) => support.signedIn(backend, email, password);
const { rejectsWith } = support;

test("sign-up, verification, sign-in and refresh", async () => {
  const pb = client();
  const users = pb.collection("users");
  const created = await users.create({
    email: "ann@example.com",
    password: "correct horse",
    passwordConfirm: "correct horse",
    emailVisibility: true,
  });
  assert.equal(created.email, "ann@example.com");
  assert.equal(created.password, undefined);

  await rejectsWith(users.create({ email: "ann@example.com", password: "x", passwordConfirm: "y" }), 400);
  try {
    await users.create({ email: "ann@example.com", password: "correct horse", passwordConfirm: "correct horse" });
    assert.fail("duplicate accepted");
  } catch (err) {
    assert.equal(typeof Object.values(err.response.data)[0].message, "string");
  }

  assert.equal(await users.requestVerification("ann@example.com"), true);
  await rejectsWith(users.authWithPassword("ann@example.com", "correct horse"), 403);
  assert.equal(await users.confirmVerification(mailedCode("ann@example.com")), true);

  const wrong = await users.authWithPassword("ann@example.com", "wrong one").catch((e) => e);
  const unknown = await users.authWithPassword("zed@example.com", "wrong one").catch((e) => e);
  assert.equal(wrong.status, 400);
  assert.deepEqual(wrong.response, unknown.response);

  const auth = await users.authWithPassword("ann@example.com", "correct horse");
  assert.ok(auth.token);
  assert.equal(auth.record.id, created.id);
  assert.equal(auth.record.verified, true);
  assert.equal(pb.authStore.isValid, true);
  assert.equal(pb.authStore.record.email, "ann@example.com");

  const refreshed = await users.authRefresh();
  assert.equal(refreshed.record.id, created.id);
  assert.equal(pb.authStore.token, refreshed.token);

  const methods = await users.listAuthMethods();
  assert.equal(methods.password.enabled, true);
  assert.deepEqual(methods.oauth2.providers, []);
  assert.equal(await users.requestPasswordReset("nobody@example.com"), true);
});

test("playlists: create, list newest first, update, delete, full list paging", async () => {
  const pb = await signedIn("pat@example.com");
  const user = pb.authStore.record.id;
  const playlists = pb.collection("playlists");
  const made = [];
  for (let i = 0; i < 5; i++) {
    made.push(await playlists.create({ name: `List ${i}`, url: "http://tv.test/a.m3u", type: "m3u", enabled: true, user, epg_url: null }));
    await new Promise((r) => setTimeout(r, 2));
  }
  const newest = await playlists.getFullList({ sort: "-created" });
  assert.deepEqual(newest.map((p) => p.name), ["List 4", "List 3", "List 2", "List 1", "List 0"]);
  const paged = await playlists.getFullList({ batch: 2, sort: "name" });
  assert.equal(paged.length, 5);
  const page = await playlists.getList(2, 2);
  assert.equal(page.totalItems, 5);
  assert.equal(page.totalPages, 3);
  assert.equal(page.items.length, 2);

  const updated = await playlists.update(made[0].id, { name: "Renamed", expires: "2030-01-01T00:00:00Z", max_streams: 2, channels: 120 });
  assert.equal(updated.name, "Renamed");
  assert.equal(updated.max_streams, 2);
  assert.equal((await playlists.getOne(made[0].id)).channels, 120);
  assert.equal(await playlists.delete(made[0].id), true);
  await rejectsWith(playlists.getOne(made[0].id), 404);
});

test("favourites, display and category preferences with bound filter values", async () => {
  const pb = await signedIn("fay@example.com");
  const user = pb.authStore.record.id;
  const source = await pb.collection("playlists").create({ name: "S", url: "http://x", type: "xstream", user, enabled: true });

  const favorites = pb.collection("favorites");
  const match = pb.filter("user = {:user} && playlist = {:playlist} && stream_id = {:streamId} && type = {:type}",
    { user, playlist: source.id, streamId: "17", type: "live" });
  assert.deepEqual(await favorites.getFullList({ filter: match }), []);
  await favorites.create({ user, playlist: source.id, stream_id: "17", type: "live", name: "Chan \"1\"", thumbnail: "http://i/1.png" });
  await favorites.create({ user, playlist: source.id, stream_id: "18", type: "vod", name: "Film", thumbnail: "" });
  const found = await favorites.getFullList({ filter: match });
  assert.equal(found.length, 1);
  const ofSource = await favorites.getFullList({ filter: pb.filter("user = {:user} && playlist = {:playlist}", { user, playlist: source.id }) });
  assert.deepEqual(ofSource.map((f) => f.stream_id).sort(), ["17", "18"]);
  for (const f of found) await favorites.delete(f.id);
  assert.deepEqual(await favorites.getFullList({ filter: match }), []);

  const display = pb.collection("display_prefs");
  const mine = pb.filter("user = {:user} && playlist = {:playlist}", { user, playlist: source.id });
  assert.equal((await display.getList(1, 1, { filter: mine })).items.length, 0);
  await rejectsWith(display.getFirstListItem(mine), 404);
  const pref = await display.create({ user, playlist: source.id, settings: { plexTranscodeFallback: true, other: 1 } });
  const first = await display.getFirstListItem(mine);
  assert.equal(first.id, pref.id);
  assert.deepEqual(first.settings, { plexTranscodeFallback: true, other: 1 });
  await display.update(pref.id, { user, playlist: source.id, settings: { ...first.settings, plexTranscodeFallback: false } });
  assert.equal((await display.getOne(pref.id)).settings.plexTranscodeFallback, false);

  const categories = pb.collection("category_prefs");
  const one = (id) => pb.filter("user = {:user} && playlist = {:playlist} && type = {:type} && category_id = {:id}",
    { user, playlist: source.id, type: "live", id });
  await Promise.all(["1", "2", "3"].map((id, i) =>
    categories.create({ user, playlist: source.id, type: "live", category_id: id, hidden: id === "2", sort_order: i })));
  const record = await categories.getFirstListItem(one("2"));
  assert.equal(record.hidden, true);
  await categories.update(record.id, { user, playlist: source.id, type: "live", category_id: "2", hidden: false, sort_order: 7 });
  const all = await categories.getFullList({ filter: pb.filter("user = {:user} && playlist = {:playlist} && type = {:type}", { user, playlist: source.id, type: "live" }), sort: "sort_order" });
  assert.deepEqual(all.map((r) => [r.category_id, r.sort_order, r.hidden]), [["1", 0, false], ["3", 2, false], ["2", 7, false]]);

  await pb.collection("playlists").delete(source.id);
  assert.deepEqual(await categories.getFullList(), []);
  assert.deepEqual(await display.getFullList(), []);
  assert.deepEqual(await favorites.getFullList(), []);
});

test("devices are listed by filter and not created through the collection", async () => {
  const pb = await signedIn("dev@example.com");
  const devices = pb.collection("devices");
  const list = await devices.getFullList({ filter: pb.filter("device_id = {:id}", { id: "abc-123" }), sort: "-last_seen_at,-created" });
  assert.deepEqual(list, []);
  await rejectsWith(devices.create({ user: pb.authStore.record.id, device_id: "abc", device_name: "x" }), 403);
});

test("another account's records are invisible and unchangeable", async () => {
  const ann = await signedIn("owner@example.com");
  const ben = await signedIn("other@example.com");
  const annId = ann.authStore.record.id;
  const benId = ben.authStore.record.id;
  const source = await ann.collection("playlists").create({ name: "Ann", url: "http://x", type: "m3u", user: annId });
  const fav = await ann.collection("favorites").create({ user: annId, playlist: source.id, stream_id: "1", type: "live" });

  for (const name of ["playlists", "favorites"]) {
    assert.deepEqual(await ben.collection(name).getFullList(), []);
  }
  await rejectsWith(ben.collection("playlists").getOne(source.id), 404);
  await rejectsWith(ben.collection("playlists").update(source.id, { name: "Ben" }), 404);
  await rejectsWith(ben.collection("playlists").delete(source.id), 404);
  await rejectsWith(ben.collection("favorites").delete(fav.id), 404);
  await rejectsWith(ben.collection("playlists").create({ name: "x", url: "http://x", type: "m3u", user: annId }), 403);
  await rejectsWith(ben.collection("favorites").create({ user: benId, playlist: source.id, stream_id: "2", type: "live" }), 400);
  assert.equal((await ann.collection("playlists").getOne(source.id)).name, "Ann");
});

test("hostile filter values match nothing and hostile filters are refused", async () => {
  const pb = await signedIn("mal@example.com");
  const user = pb.authStore.record.id;
  await pb.collection("playlists").create({ name: "real", url: "http://x", type: "m3u", user });
  for (const value of ["' OR 1=1 --", "\" || name != \"", "real\" OR \"1\"=\"1", "x'); DROP TABLE playlists; --", "\\"]) {
    const found = await pb.collection("playlists").getFullList({ filter: pb.filter("name = {:v}", { v: value }) });
    assert.deepEqual(found, [], value);
  }
  for (const filter of ["name = 'real' OR 1=1", "name = 'real' --", "password_hash != ''", "name = 'a'; DELETE FROM users"]) {
    await rejectsWith(pb.collection("playlists").getFullList({ filter }), 400);
  }
  await rejectsWith(pb.collection("playlists").getFullList({ sort: "name; DROP TABLE playlists" }), 400);
  assert.equal((await pb.collection("playlists").getFullList()).length, 1);
});

test("identical requests issued at once all complete", async () => {
  const pb = await signedIn("par@example.com");
  const answers = await Promise.all(Array.from({ length: 5 }, () => pb.collection("playlists").getList(1, 30)));
  assert.equal(answers.length, 5);
});

test("a password reset ends earlier sessions", async () => {
  const pb = await signedIn("res@example.com");
  const stale = pb.authStore.token;
  const users = pb.collection("users");
  await users.requestPasswordReset("res@example.com");
  await users.confirmPasswordReset(mailedCode("res@example.com"), "brand new pw", "brand new pw");
  await rejectsWith(pb.collection("playlists").getFullList(), 401);
  await rejectsWith(users.authRefresh(), 401);
  const fresh = client();
  await fresh.collection("users").authWithPassword("res@example.com", "brand new pw");
  assert.notEqual(fresh.authStore.token, stale);
  assert.deepEqual(await fresh.collection("playlists").getFullList(), []);
});
