import type { ReactNode } from "react";
import { FaqAnswer, LorePage, PlaylistExplainer } from "./AboutDocuments.tsx";

export interface FaqQuestion {
  id: string;
  label: string;
  answer: ReactNode;
}

export interface FaqCategory {
  id: string;
  label: string;
  questions: FaqQuestion[];
}

function question(id: string, label: string, answer: ReactNode, heading = label): FaqQuestion {
  return { id, label, answer: <FaqAnswer heading={heading}>{answer}</FaqAnswer> };
}

export const FAQ_CATEGORIES: FaqCategory[] = [
  {
    id: "getting-started",
    label: "Getting Started",
    questions: [
      { id: "faq-name", label: "The Orvane Name", answer: <LorePage /> },
      question(
        "what-is-orvane",
        "What is Orvane?",
        "Orvane is a player and playlist-management app. It connects to the IPTV providers and personal media servers you are authorised to use. Orvane itself provides no content and no subscriptions.",
      ),
      { id: "faq-playlist", label: "What's a playlist?", answer: <PlaylistExplainer /> },
      question(
        "m3u-vs-xtream",
        "What is the difference between M3U and Xtream Codes?",
        <>
          <strong>M3U</strong> is a playlist URL that lists channel metadata and stream addresses; it provides live
          channels. <strong>Xtream</strong> uses a server address with your credentials and can provide live channels,
          movies and series.
        </>,
        "M3U vs. Xtream Codes",
      ),
      question(
        "epg-xmltv",
        "How do I add EPG/XMLTV guide data?",
        "Guide data is the schedule of what plays when, not the video itself. When you set up an M3U provider, add its optional XMLTV guide URL. Xtream providers supply their guide data automatically where available.",
      ),
      question(
        "multiple-providers",
        "Can I add more than one provider?",
        "Yes. You can add several providers you are authorised to use and switch between their catalogs.",
      ),
    ],
  },
  {
    id: "providers-content",
    label: "Providers and Content",
    questions: [
      question(
        "supported-providers",
        "Which providers and media servers does Orvane support?",
        "Orvane supports M3U and Xtream Codes IPTV providers, plus Jellyfin, Emby and Plex servers. Compatibility depends on the server and on what your account is permitted to use.",
      ),
      question(
        "media-servers",
        "Can I use Jellyfin, Emby, and Plex?",
        "Yes. Jellyfin and Emby give you live content, movies and shows; Plex gives you movies and shows.",
      ),
      question(
        "content-supplied",
        "Does Orvane provide any channels, movies, or subscriptions?",
        "No. Connect only services and servers that you own or are allowed to access.",
      ),
      question(
        "missing-content",
        "Why are channels, movies, or shows missing?",
        "Check that the provider has finished loading, that your account is allowed to see the library, and that the provider actually has the media. For Emby, Live TV must be enabled and permitted for your user.",
      ),
      question(
        "plex-support",
        "What Plex features are currently supported?",
        "Movies and shows. Plex live TV and other Plex features are supported only where the app shows them.",
      ),
    ],
  },
  {
    id: "playback-devices",
    label: "Playback and Devices",
    questions: [
      question(
        "buffering",
        "Why is playback buffering or failing?",
        "Playback depends on your network, your device, the provider and the stream format. Check the URL and credentials, try the provider's own client, and make sure the server is reachable from this device.",
      ),
      question(
        "device-difference",
        "Why does a provider work on one device but not another?",
        "Devices and browsers differ in network access, codec support and HTTPS rules. A local HTTP server can work in a native app but be blocked by a browser's mixed-content rules.",
      ),
      question(
        "platforms",
        "Which devices and platforms does Orvane support?",
        "Orvane has native Android TV and desktop apps plus a web portal. Behaviour varies by platform.",
      ),
      question(
        "navigation",
        "How do I use a remote or keyboard to navigate?",
        "The directional keys move the focus, Enter or DPAD Center activates, and Back or Escape leaves overlays and returns to the previous view.",
      ),
      question(
        "playback-features",
        "Are subtitles, alternate audio tracks, catch-up, or recording supported?",
        "It varies by provider and platform. Orvane makes no universal promise of subtitle or audio-track choice, catch-up or recording.",
      ),
    ],
  },
  {
    id: "account-privacy-support",
    label: "Account, Privacy, and Support",
    questions: [
      question(
        "multiple-devices",
        "Can I use Orvane on multiple devices?",
        "Yes. Sign in on each device. Your providers may limit how many devices can play at once.",
      ),
      question(
        "account-access",
        "How do I sign in, reset my password, or delete my account?",
        "Use the password-reset flow on the sign-in screen. To delete your account, contact support; deletion is handled under the privacy policy.",
      ),
      question(
        "credentials",
        "Where are my provider credentials stored?",
        "Connection settings are stored with your account so that your devices can use them. Never share credentials in support requests.",
      ),
      question(
        "watch-tracking",
        "What does Orvane store about my watch history?",
        "The identity of each item and episode, display snapshots, a Watched or In progress status, last-played and completion times and an optional resume position, synced across your devices. Never stream contents, credentials, playback secrets or catalogs. You can remove or reset one item, or clear all history from Settings; logging out and wiping a device clear local data only.",
      ),
      question(
        "legal-use",
        "Is Orvane legal, and what content may I access?",
        "Use Orvane only with content and services you are allowed to access, under the law and your provider's agreement.",
      ),
      question(
        "report-bug",
        "How do I report a bug or request a feature?",
        "Contact support with a description, the provider or server type, your platform and the steps to reproduce. Do not include passwords, tokens or private stream URLs.",
      ),
      question(
        "support-details",
        "What information should I include when contacting support?",
        "The app version, your platform, the provider type, the approximate time, any visible error message and the steps you took. Redact credentials and private data.",
      ),
    ],
  },
];

export function faqQuestion(id: string): FaqQuestion | undefined {
  for (const category of FAQ_CATEGORIES) {
    const found = category.questions.find((q) => q.id === id);
    if (found) return found;
  }
  return undefined;
}
