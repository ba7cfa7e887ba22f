// Serves a built front end on 127.0.0.1 the way the shell does: pages with their policy header,
// unknown paths answered with index.html.
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";
import { servePage } from "./pagePolicy.ts";

const mimeTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

async function readAsset(root: string, pathname: string): Promise<{ path: string; bytes: Buffer } | null> {
  const relative = normalize(decodeURIComponent(pathname)).replace(/^([/\\])+/, "");
  const path = join(root, relative === "" ? "index.html" : relative);
  if (path !== root && !path.startsWith(root + sep)) return null;
  try {
    return { path, bytes: await readFile(path) };
  } catch {
    return null;
  }
}

export async function startStaticServer(root: string): Promise<StaticServer> {
  const server: Server = createServer(async (request, response) => {
    const pathname = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const asset = (await readAsset(root, pathname)) ?? (await readAsset(root, "/index.html"));
    if (!asset) {
      response.writeHead(404).end();
      return;
    }
    const type = mimeTypes[extname(asset.path)] ?? "application/octet-stream";
    if (type.startsWith("text/html")) {
      const { body, policy } = servePage(asset.bytes.toString("utf8"));
      response.writeHead(200, { "Content-Type": type, "Content-Security-Policy": policy }).end(body);
      return;
    }
    response.writeHead(200, { "Content-Type": type }).end(asset.bytes);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
