import { opener } from "../native/index.ts";
import { Button } from "../ui/index.ts";
import { APP_VERSION } from "../native/version.ts";

export interface GetAppPageProps {
  onSignIn?: () => void;
  onSignUp?: () => void;
}

// The web portal lives on the product's own server, a build setting apart from the backend's origin.
const WEB_PORTAL_URL: string = __ORVANE_PRODUCT_URL__;

// The program holds no pages of its own at these paths (the main window would only load itself
// again), so the legal links open the product's site in the system browser, as the portal does.
const LEGAL_LINKS = [
  ["Privacy Policy", "/privacy"],
  ["Terms of Service", "/terms"],
] as const;

const FEATURES = [
  "Connect IPTV providers via M3U, Xtream Codes, Plex, Jellyfin, and Emby.",
  "Orvane is a player only and provides no channels, movies, shows, or subscriptions.",
  "Play live TV streams plus VOD for movies, TV shows, and other on-demand media.",
  "Keep favorites, hidden categories, and display preferences synced.",
];

interface PlatformCardProps {
  name: string;
  note: string;
  webHref?: string;
}

const PLATFORMS: PlatformCardProps[] = [
  {
    name: "Web portal",
    note: "Web portal has browser playback and provider-network limits: some providers block datacenter or browser-origin traffic, and codec support depends on the browser.",
    webHref: WEB_PORTAL_URL,
  },
  { name: "macOS", note: "Desktop app with native windowing, keyboard and mouse navigation, and local playback support." },
  { name: "Windows", note: "Desktop app for Windows PCs and living-room mini PCs with full playlist management." },
  { name: "iOS", note: "Mobile app for iPhone and iPad with touch navigation, playlist management, and synced preferences." },
  { name: "Android", note: "Touch-friendly Android build for phones and tablets that use the standard sign-in flow." },
  {
    name: "Android TV",
    note: "Android TV uses QR code device registration, D-pad navigation, Leanback launch support, and a fullscreen TV-first layout instead of email/password entry on the TV.",
  },
];

const backdrop = {
  backgroundImage:
    "radial-gradient(circle at 18% 14%, rgba(37, 99, 235, 0.28), transparent 32%), radial-gradient(circle at 84% 16%, rgba(6, 182, 212, 0.18), transparent 30%), linear-gradient(135deg, #0a0e1a 0%, #0d1224 52%, #111118 100%)",
};

function openInBrowser(url: string): void {
  opener.openUrl(url).catch((error: unknown) => console.error("Failed to open system browser", error));
}

function PlatformCard({ name, note, webHref }: PlatformCardProps) {
  return (
    <article className="flex flex-col gap-3 rounded-2xl border border-white/10 bg-white/[0.04] p-6">
      <h3 className="m-0 text-lg font-semibold">{name}</h3>
      <p className="m-0 text-sm text-zinc-400">{note}</p>
      {webHref ? (
        <div className="mt-auto pt-2">
          <Button variant="secondary" onClick={() => openInBrowser(webHref)}>
            Open Web portal
          </Button>
        </div>
      ) : null}
    </article>
  );
}

export function GetAppPage({ onSignIn, onSignUp }: GetAppPageProps) {
  return (
    <div className="min-h-screen w-full overflow-y-auto bg-[#0a0e1a] text-white" style={backdrop}>
      <div className="mx-auto flex max-w-[80rem] flex-col gap-12 px-6 py-12">
        <section className="grid items-center gap-10 lg:grid-cols-[1.05fr_0.95fr]">
          <div className="flex flex-col gap-6">
            <span className="self-start rounded-full border border-blue-300/30 bg-blue-500/10 px-4 py-1 text-xs font-bold uppercase tracking-[0.3em] text-blue-200">
              Version {APP_VERSION}
            </span>
            <h1 className="m-0 text-6xl font-extrabold tracking-tight md:text-7xl">Orvane TV</h1>
            <p className="m-0 max-w-xl text-lg text-zinc-300">
              Bring your own content provider and play live TV plus on-demand movies, shows, and media across web,
              desktop, mobile, and TV screens.
            </p>
            {onSignIn || onSignUp ? (
              <div className="flex flex-col gap-3 sm:flex-row">
                {onSignIn ? (
                  <Button size="lg" className="bg-blue-600 text-white hover:bg-blue-500" onClick={onSignIn}>
                    Sign In
                  </Button>
                ) : null}
                {onSignUp ? (
                  <Button size="lg" variant="outline" className="border-cyan-400 bg-transparent text-cyan-300" onClick={onSignUp}>
                    Sign Up
                  </Button>
                ) : null}
              </div>
            ) : null}
          </div>
          <div className="flex flex-col gap-4 rounded-3xl border border-white/10 bg-white/[0.05] p-6 backdrop-blur-sm">
            <h2 className="m-0 text-2xl font-bold">Bring your own TV and video libraries</h2>
            {FEATURES.map((feature) => (
              <p key={feature} className="m-0 rounded-xl border border-white/10 bg-black/20 px-4 py-3 text-sm text-zinc-200">
                {feature}
              </p>
            ))}
          </div>
        </section>

        <section className="flex flex-col gap-6">
          <h2 className="m-0 text-3xl font-bold">Supported platforms</h2>
          <p className="m-0 max-w-3xl text-zinc-400">
            One account, multiple app shells. Each platform keeps same playlists and preferences while matching input
            style and runtime limits.
          </p>
          <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
            {PLATFORMS.map((platform) => (
              <PlatformCard key={platform.name} {...platform} />
            ))}
          </div>
        </section>

        <footer className="flex flex-wrap items-center gap-4 border-t border-white/10 pt-6 text-sm text-zinc-500">
          <span>© {new Date().getFullYear()} Orvane TV</span>
          {LEGAL_LINKS.map(([label, path]) => (
            <a
              key={path}
              className="focusable hover:text-zinc-300"
              href={WEB_PORTAL_URL + path}
              onClick={(event) => {
                event.preventDefault();
                openInBrowser(WEB_PORTAL_URL + path);
              }}
            >
              {label}
            </a>
          ))}
        </footer>
      </div>
    </div>
  );
}
