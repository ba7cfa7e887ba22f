// Shared by the Node tests that drive orvane-backend with the unmodified npm client library:
// a backend in a fresh data folder on 127.0.0.1 (port picked by the system) and signed-in clients.
"use strict";

const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const PocketBase = require("pocketbase").default ?? require("pocketbase");

// Starts the binary; answers { baseUrl, dataDir, stop }.
async function startBackend(binary) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvane-backend-pb-"));
  const server = spawn(binary, ["--data", dataDir, "--listen", "127.0.0.1:0"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const baseUrl = await new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/listening on port (\d+)/);
      if (m) resolve(`http://127.0.0.1:${m[1]}`);
    });
    server.on("exit", (code) => reject(new Error(`backend exited with ${code}`)));
  });
  return {
    baseUrl,
    dataDir,
    stop() {
      server.kill("SIGTERM");
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

function client(backend) {
  const pb = new PocketBase(backend.baseUrl);
  pb.autoCancellation(false);
  return pb;
}

// The code of the newest spooled mail to `email`.
function mailedCode(backend, email) {
  const spool = path.join(backend.dataDir, "mail-spool");
  const files = fs.readdirSync(spool).filter((f) => f.endsWith(".eml")).sort();
  let code = null;
  for (const f of files) {
    const text = fs.readFileSync(path.join(spool, f), "utf8");
    if (!text.startsWith(`To: ${email}\r\n`)) continue;
    const m = text.match(/code: ([A-Za-z0-9_.-]+)/);
    if (m) code = m[1];
  }
  return code;
}

async function signedIn(backend, email, password = "correct horse") {
  const pb = client(backend);
  const users = pb.collection("users");
  await users.create({ email, password, passwordConfirm: password, emailVisibility: true });
  await users.requestVerification(email);
  await users.confirmVerification(mailedCode(backend, email));
  await users.authWithPassword(email, password);
  return pb;
}

async function rejectsWith(promise, status) {
  await assert.rejects(promise, (err) => {
    assert.equal(err.status, status, `expected ${status}, got ${err.status}: ${err.message}`);
    assert.equal(typeof err.response.message, "string");
    assert.equal(typeof err.response.data, "object");
    return true;
  });
}

module.exports = { startBackend, client, mailedCode, signedIn, rejectsWith };
