import { joinClassNames } from "../ui/index.ts";
import type { PlexServer, PlexSignIn } from "./plexSignIn.ts";
import { buttonClass } from "./sourceEditorTexts.ts";

export interface PlexSignInSectionProps {
  signIn: PlexSignIn;
  onConnect(): void;
  onChooseServer(server: PlexServer): void;
  transcodeFallback: boolean;
  onTranscodeFallbackChange(on: boolean): void;
}

/** The Plex part of the source editor: the account sign-in, the server choice and the transcode fallback. */
export function PlexSignInSection({ signIn, onConnect, onChooseServer, transcodeFallback, onTranscodeFallbackChange }: PlexSignInSectionProps) {
  return (
    <section className="rounded-xl border border-white/10 bg-white/[0.03] p-4">
      <h2 className="m-0 text-sm font-semibold">Connect Plex Account</h2>
      <p className="m-0 mt-1 text-xs text-zinc-400">Opens Plex sign-in, then fills server URL and token.</p>
      <button type="button" data-detail-control className={joinClassNames(buttonClass, "mt-3")} disabled={signIn.waiting} onClick={onConnect}>
        {signIn.waiting ? "Waiting..." : "Connect Plex Account"}
      </button>
      {signIn.pin ? (
        <div className="mt-3">
          {signIn.qr ? <img src={signIn.qr} alt="Plex sign-in QR code" width={180} height={180} /> : null}
          <p className="m-0 text-sm">Code: {signIn.pin.code}</p>
          <p className="m-0 break-all text-xs text-zinc-400">{signIn.pin.authUrl}</p>
        </div>
      ) : null}
      {signIn.servers.length >= 2 ? (
        <div className="mt-3">
          <h3 className="m-0 text-sm font-semibold">Choose Plex server</h3>
          <div className="mt-2 flex flex-col gap-2">
            {signIn.servers.map((server) => (
              <button key={server.uri} type="button" data-detail-control className={buttonClass} onClick={() => onChooseServer(server)}>
                <span>{server.name}</span>
                <span className="text-xs text-zinc-400">{server.uri}</span>
              </button>
            ))}
          </div>
        </div>
      ) : null}
      <label className="mt-3 flex items-start gap-3">
        <input type="checkbox" data-detail-control checked={transcodeFallback} onChange={(e) => onTranscodeFallbackChange(e.target.checked)} />
        <span>
          <span className="block text-sm">Allow Plex transcode fallback</span>
          <span className="block text-xs text-zinc-400">Default off. If Direct Play fails, retry once with Plex HLS transcoding.</span>
        </span>
      </label>
      {signIn.error ? <p role="alert" className="m-0 mt-2 text-sm text-red-300">{signIn.error}</p> : null}
    </section>
  );
}
