// The Content-Security-Policy the shell sends with each page it serves: the three configured
// directives, plus "script-src" and, where the page has the style-nonce placeholder, "style-src"
// with a fresh nonce. The shell's own plug-in scripts add hashes to "script-src"; a plain browser
// runs none, so 'self' stands alone here.
import { randomBytes } from "node:crypto";

const configured = [
  "connect-src 'self' ipc: http://ipc.localhost http: https:",
  "img-src 'self' asset: http://asset.localhost data: blob: http: https:",
  "media-src 'self' asset: http://asset.localhost blob: http: https:",
];

export const STYLE_NONCE_PLACEHOLDER = "__ORVANE_STYLE_NONCE__";

export function servePage(html: string): { body: string; policy: string } {
  const nonces: string[] = [];
  const body = html.replaceAll(STYLE_NONCE_PLACEHOLDER, () => {
    const nonce = randomBytes(8).readBigUInt64BE().toString();
    nonces.push(nonce);
    return nonce;
  });
  const directives = [...configured, "script-src 'self'"];
  if (nonces.length > 0) directives.push(["style-src 'self'", ...nonces.map((n) => `'nonce-${n}'`)].join(" "));
  return { body, policy: directives.join("; ") };
}
