// The backend's own routes (devices, watch history, native sign-in callback) called through the
// npm client library's `send`, as the front end calls them.
// Usage: node custom_routes_client_test.cjs PATH_TO_ORVANE_BACKEND  (NODE_PATH finds "pocketbase")
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const { randomUUID } = require("node:crypto");
const { startBackend, client, signedIn, rejectsWith } = require("./client_test_support.cjs");

const binary = process.argv[2];
let backend;

before(async () => {
  backend = await startBackend(binary);
});

after(() => backend.stop());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function register(pb, deviceId, platform = "Windows") {
  return pb.send("/api/native-device-register", {
    method: "POST",
    body: { device_id: deviceId, device_name: `${platform} - ${deviceId.slice(0, 8)}`, device_platform: platform },
  });
}

function check(pb, deviceId) {
  return pb.send("/api/device-check", { method: "POST", body: { device_id: deviceId } });
}

function revoke(email, deviceId, action) {
  execFileSync(binary, ["revoke-device", "--data", backend.dataDir, "--email", email,
    "--device-id", deviceId, "--action", action]);
}

test("registering twice keeps one record and the name the user gave it", async () => {
  const pb = await signedIn(backend, "reg@example.com");
  const id = randomUUID();
  const first = await register(pb, id);
  assert.equal(first.device_id, id);
  assert.equal(first.device_name, `Windows - ${id.slice(0, 8)}`);
  assert.equal(first.device_platform, "Windows");
  assert.equal(first.user, pb.authStore.record.id);
  assert.ok(!first.revoked_at);

  await pb.collection("devices").update(first.id, { device_name: "  Living room  " });
  await sleep(5);
  const second = await register(pb, id, "Linux");
  assert.equal(second.id, first.id);
  assert.equal(second.device_name, "Living room");
  assert.equal(second.device_platform, "Linux");
  assert.ok(second.last_seen_at > first.last_seen_at);
  const listed = await pb.collection("devices").getFullList({ filter: pb.filter("device_id = {:id}", { id }) });
  assert.equal(listed.length, 1);

  await rejectsWith(pb.send("/api/native-device-register", { method: "POST", body: { device_name: "x" } }), 400);
  await rejectsWith(pb.send("/api/native-device-register", { method: "POST", body: { device_id: id, device_name: "   " } }), 400);
});

test("device check: active, then revoked with and without wipe", async () => {
  const pb = await signedIn(backend, "chk@example.com");
  const id = randomUUID();
  const device = await register(pb, id);
  await sleep(5);
  const active = await check(pb, id);
  assert.equal(active.active, true);
  assert.equal(active.device.id, device.id);
  assert.ok(active.device.last_seen_at > device.last_seen_at);

  revoke("chk@example.com", id, "wipe");
  assert.deepEqual(await check(pb, id), { active: false, action: "wipe" });
  await rejectsWith(pb.send("/api/device-check", { method: "POST", body: {} }), 400);
  const other = await signedInAgain("chk@example.com");
  const revoked = await other.collection("devices").getOne(device.id);
  assert.ok(revoked.revoked_at);
  assert.equal(revoked.revocation_action, "wipe");
  await rejectsWith(other.collection("devices").update(device.id, { revoked_at: "" }), 400);
  // A device the caller has no record of signs out but keeps its data.
  assert.deepEqual(await check(other, randomUUID()), { active: false, action: "logout" });
});

async function signedInAgain(email, password = "correct horse") {
  const pb = client(backend);
  await pb.collection("users").authWithPassword(email, password);
  return pb;
}

test("a revoked or deleted device's session is refused everywhere; a new sign-in gets in", async (t) => {
  const cases = [
    { name: "revoked from the command line", action: "logout", revoked: true,
      cut: (email, id) => revoke(email, id, "logout") },
    { name: "revoked with a wipe", action: "wipe", revoked: true, cut: (email, id) => revoke(email, id, "wipe") },
    { name: "deleted on the other device's Devices screen", action: "logout",
      cut: (_email, _id, phone, record) => phone.collection("devices").delete(record.id) },
  ];
  for (const [i, c] of cases.entries()) {
    await t.test(c.name, async () => {
      const email = `cut-${i}@example.com`;
      const laptop = await signedIn(backend, email);
      const laptopId = randomUUID();
      const laptopRecord = await register(laptop, laptopId, "Linux");
      const phone = await signedInAgain(email);
      const phoneId = randomUUID();
      await register(phone, phoneId, "Android");
      // A session stays with the first device it registered, whatever it pairs after it.
      await register(laptop, randomUUID(), "Android TV");
      assert.equal((await check(laptop, laptopId)).active, true);

      await c.cut(email, laptopId, phone, laptopRecord);

      await rejectsWith(laptop.collection("playlists").getFullList(), 401);
      await rejectsWith(laptop.collection("devices").getFullList(), 401);
      await rejectsWith(register(laptop, laptopId, "Linux"), 401);
      await rejectsWith(laptop.collection("users").authRefresh(), 401);
      assert.deepEqual(await check(laptop, laptopId), { active: false, action: c.action });
      if (c.revoked) {
        // Nor can a session that has a device of its own lift the revocation.
        assert.ok((await register(phone, laptopId, "Linux")).revoked_at);
      }
      const standing = await phone.collection("devices").getFullList({ filter: phone.filter("device_id = {:id}", { id: laptopId }) });
      assert.equal(standing.filter((d) => !d.revoked_at).length, 0, "the refused registrations lifted nothing");

      assert.equal((await check(phone, phoneId)).active, true);
      assert.deepEqual(await phone.collection("playlists").getFullList(), []);

      const again = await signedInAgain(email);
      const renewed = await register(again, laptopId, "Linux");
      assert.ok(!renewed.revoked_at);
      assert.equal((await check(again, laptopId)).active, true);
      assert.deepEqual(await again.collection("playlists").getFullList(), []);
      // The new sign-in on the device does not bring the old session back.
      await rejectsWith(laptop.collection("playlists").getFullList(), 401);
      const stale = await check(laptop, laptopId).catch((err) => err.status);
      assert.ok(stale === 401 || stale.active === false, JSON.stringify(stale));
    });
  }
});

test("another account's device id is not theirs to check", async () => {
  const ann = await signedIn(backend, "ann-dev@example.com");
  const ben = await signedIn(backend, "ben-dev@example.com");
  const id = randomUUID();
  const anns = await register(ann, id);
  assert.deepEqual(await check(ben, id), { active: false, action: "logout" });
  assert.deepEqual(await ben.collection("devices").getFullList(), []);

  // The same device signed in by another account gets that account's own record.
  const bens = await register(ben, id, "Linux");
  assert.notEqual(bens.id, anns.id);
  assert.equal(bens.user, ben.authStore.record.id);
  revoke("ben-dev@example.com", id, "wipe");
  assert.deepEqual(await check(ben, id), { active: false, action: "wipe" });
  const annsNow = await ann.collection("devices").getOne(anns.id);
  assert.equal(annsNow.user, ann.authStore.record.id);
  assert.equal(annsNow.device_platform, "Windows");
  assert.equal((await check(ann, id)).active, true);
});

test("the device and history routes need a valid token", async () => {
  const anonymous = client(backend);
  await rejectsWith(check(anonymous, "x"), 401);
  await rejectsWith(register(anonymous, "x"), 401);
  await rejectsWith(anonymous.send("/api/watch-history", {}), 401);
  await rejectsWith(anonymous.send("/api/watch-history", { method: "POST", body: {} }), 401);
  const pb = await signedIn(backend, "tok@example.com");
  const forged = client(backend);
  const [head, claims] = pb.authStore.token.split(".");
  forged.authStore.save(`${head}.${claims}.AAAA`, pb.authStore.record);
  await rejectsWith(check(forged, "x"), 401);
  await rejectsWith(forged.send("/api/watch-history", {}), 401);
});

// A mutation as the front end posts it: a film record unless `fields` says otherwise.
function mutation(operation, fields = {}) {
  const base = { mutation_id: randomUUID(), operation, generation: 1, known_revision: 0, session_id: "session-a", client_sequence: 1 };
  if (operation !== "clear") {
    Object.assign(base, {
      playlist_id: "pl1", type: "vod", item_id: "42", title: "Film", thumbnail: "", child_id: "", child_title: "",
      season: null, episode: null, position_seconds: 600, duration_seconds: 5400, status: "in_progress",
      completed_at: null, last_played_at: "2026-12-31T10:00:00.000Z",
    });
  }
  return Object.assign(base, fields);
}

const post = (pb, body) => pb.send("/api/watch-history", { method: "POST", body });
const snapshot = (pb) => pb.send("/api/watch-history", { method: "GET" });

test("the snapshot carries every list and field the front end reads", async () => {
  const pb = await signedIn(backend, "snap@example.com");
  assert.deepEqual(await snapshot(pb), { generation: 1, records: [], tombstones: [], episodes: [], episode_tombstones: [] });
  await post(pb, mutation("upsert", {
    type: "series", item_id: "s9", child_id: "e1", child_title: "Pilot", season: 1, episode: 1,
    episode_state: { episode_id: "e1", title: "Pilot", thumbnail: "", season: 1, episode: 1, status: "in_progress",
      completed_at: null, position_seconds: 61, duration_seconds: 2400, last_played_at: "2026-12-31T10:00:00.000Z" },
  }));
  const state = await snapshot(pb);
  assert.deepEqual(Object.keys(state.records[0]).sort(), ["child_id", "child_title", "completed_at", "deleted_at",
    "duration_seconds", "episode", "item_id", "last_played_at", "playlist", "position_seconds", "revision", "season",
    "status", "thumbnail", "title", "type"]);
  assert.deepEqual(Object.keys(state.episodes[0]).sort(), ["completed_at", "deleted_at", "duration_seconds", "episode",
    "episode_id", "last_played_at", "playlist", "position_seconds", "revision", "season", "series_id", "status",
    "thumbnail", "title"]);
  assert.equal(state.records[0].playlist, "pl1");
  assert.equal(state.records[0].deleted_at, null);
  assert.equal(state.episodes[0].series_id, "s9");
  assert.equal(state.episodes[0].position_seconds, 61);
});

test("watch history merge table", async (t) => {
  const pb = await signedIn(backend, "merge@example.com");

  await t.test("the same mutation twice gets the same answer", async () => {
    const m = mutation("upsert", { item_id: "same" });
    const first = await post(pb, m);
    assert.equal(first.accepted, true);
    await post(pb, mutation("upsert", { item_id: "same", session_id: "session-b", title: "Newer", last_played_at: "2026-12-31T11:00:00.000Z" }));
    assert.deepEqual(await post(pb, m), first);
    const state = await snapshot(pb);
    assert.equal(state.records.find((r) => r.item_id === "same").title, "Newer");
  });

  await t.test("a stale sequence of a session is dropped", async () => {
    const newer = await post(pb, mutation("upsert", { item_id: "seq", client_sequence: 5, position_seconds: 900 }));
    const stale = await post(pb, mutation("upsert", { item_id: "seq", client_sequence: 4, position_seconds: 300, last_played_at: "2026-12-31T10:30:00.000Z" }));
    assert.equal(stale.accepted, false);
    assert.equal(stale.record.position_seconds, 900);
    assert.equal(stale.record.revision, newer.record.revision);
    // Another session's sequence counts on its own.
    const other = await post(pb, mutation("upsert", { item_id: "seq", session_id: "session-b", client_sequence: 1, position_seconds: 1000, last_played_at: "2026-12-31T10:30:00.000Z" }));
    assert.equal(other.accepted, true);
  });

  await t.test("an old generation is refused with the server's record; clear then upsert", async () => {
    const kept = await post(pb, mutation("upsert", { item_id: "gen" }));
    const cleared = await post(pb, mutation("clear", { client_sequence: 1 }));
    assert.deepEqual(cleared, { generation: 2, accepted: true });
    const late = await post(pb, mutation("upsert", { item_id: "gen", session_id: "session-c", last_played_at: "2027-01-01T00:00:00.000Z" }));
    assert.equal(late.accepted, false);
    assert.equal(late.generation, 2);
    assert.equal(late.record.item_id, "gen");
    assert.ok(late.record.deleted_at);
    assert.ok(late.record.revision > kept.record.revision);

    // Played after the clear on this device, sent at once after it: the play stands.
    const after = await post(pb, mutation("upsert", { item_id: "gen", generation: 2, client_sequence: 2, last_played_at: "2026-12-31T09:00:00.000Z" }));
    assert.equal(after.accepted, true);
    assert.equal(after.record.deleted_at, null);
    const state = await snapshot(pb);
    assert.equal(state.generation, 2);
    assert.deepEqual(state.records.map((r) => r.item_id), ["gen"]);
    assert.deepEqual(state.tombstones.map((r) => r.item_id).sort(), ["same", "seq"]);
  });

  await t.test("two sessions racing: the latest play wins whatever arrives last", async () => {
    const session = (name, times) => (async () => {
      const answers = [];
      for (const [i, time] of times.entries()) {
        answers.push(await post(pb, mutation("upsert", {
          item_id: "race", generation: 2, session_id: name, client_sequence: 10 + i, last_played_at: time, title: `${name} ${time}`,
        })));
      }
      return answers;
    })();
    // Session b sends its latest play first: arriving last must not be what decides.
    const [a, b] = await Promise.all([
      session("session-a", ["2026-12-31T12:00:01.000Z", "2026-12-31T12:00:03.000Z", "2026-12-31T12:00:05.000Z"]),
      session("session-b", ["2026-12-31T12:00:06.000Z", "2026-12-31T12:00:02.000Z", "2026-12-31T12:00:04.000Z"]),
    ]);
    assert.equal(b[0].accepted, true);
    for (const answer of [b[1], b[2]]) {
      assert.equal(answer.accepted, false);
      assert.equal(answer.reason, "outdated");
      assert.equal(answer.record.last_played_at, "2026-12-31T12:00:06.000Z");
    }
    const accepted = [...a, ...b].filter((answer) => answer.accepted);
    assert.equal(new Set(accepted.map((answer) => answer.record.revision)).size, accepted.length);
    const race = (await snapshot(pb)).records.find((r) => r.item_id === "race");
    assert.equal(race.title, "session-b 2026-12-31T12:00:06.000Z");
  });
});

test("refusals are answers, malformed bodies are 400", async () => {
  const pb = await signedIn(backend, "ref@example.com");
  const refused = await post(pb, mutation("upsert", { item_id: "7".repeat(600) }));
  assert.equal(refused.accepted, false);
  assert.equal(refused.reason, "invalid_value");
  assert.equal(refused.record, undefined);
  // The queue goes on past it.
  assert.equal((await post(pb, mutation("upsert", { client_sequence: 2 }))).accepted, true);

  await rejectsWith(pb.send("/api/watch-history", { method: "POST", body: "[1, 2]", headers: { "Content-Type": "application/json" } }), 400);
  await rejectsWith(post(pb, mutation("forget")), 400);
  await rejectsWith(post(pb, { ...mutation("upsert"), mutation_id: undefined }), 400);
  assert.equal((await snapshot(pb)).records.length, 1);
});

test("each account sees only its own history", async () => {
  const ann = await signedIn(backend, "ann-wh@example.com");
  const ben = await signedIn(backend, "ben-wh@example.com");
  const m = mutation("upsert", { title: "Ann's film" });
  await post(ann, m);
  assert.deepEqual((await snapshot(ben)).records, []);
  // Ben sending Ann's mutation id writes Ben's own record and does not see Ann's answer.
  const bens = await post(ben, { ...m, title: "Ben's film" });
  assert.equal(bens.record.title, "Ben's film");
  await post(ben, mutation("clear"));
  const anns = await snapshot(ann);
  assert.equal(anns.generation, 1);
  assert.deepEqual(anns.records.map((r) => r.title), ["Ann's film"]);
});

// The callback's answer as the provider's browser sees it.
async function callback(query) {
  const pb = client(backend);
  let seen;
  pb.afterSend = (response, data) => {
    seen = { status: response.status, location: response.headers.get("location") };
    return data;
  };
  await pb.send(`/api/native-oauth-callback${query}`, { redirect: "manual" });
  return seen;
}

function forwarded(location) {
  assert.ok(location.startsWith("orvane://oauth-callback"), location);
  const url = new URL(location);
  assert.equal(url.protocol, "orvane:");
  assert.equal(url.hash, "");
  return Object.fromEntries(url.searchParams);
}

test("the native sign-in callback forwards state with a code or an error, and nothing else", async () => {
  const good = await callback("?state=st-1&code=4%2F0Adeu5B&scope=email%20openid&authuser=0");
  assert.equal(good.status, 302);
  assert.deepEqual(forwarded(good.location), { state: "st-1", code: "4/0Adeu5B" });

  const denied = await callback("?state=st-2&error=access_denied&error_description=The+user+said+no");
  assert.deepEqual(forwarded(denied.location), { state: "st-2", error: "access_denied", error_description: "The user said no" });

  const hostile = [
    ["?state=a%26code%3Devil&code=real", { state: "a&code=evil", code: "real" }],
    ["?state=s&code=c%0D%0ASet-Cookie%3A%20x%3D1", { state: "s", code: "c\r\nSet-Cookie: x=1" }],
    ["?state=s&code=c%23%2F%2Fevil.test", { state: "s", code: "c#//evil.test" }],
    ["?redirect_uri=https%3A%2F%2Fevil.test&next=javascript%3Aalert(1)&state=s&code=c", { state: "s", code: "c" }],
    ["?state=s&code=c&error=invalid_scope&token=leak", { state: "s", error: "invalid_scope" }],
    ["?state=one&state=two&code=first&code=second", { state: "one", code: "first" }],
    ["", {}],
  ];
  for (const [query, expected] of hostile) {
    const answer = await callback(query);
    assert.equal(answer.status, 302, query);
    assert.deepEqual(forwarded(answer.location), expected, query);
  }
});
