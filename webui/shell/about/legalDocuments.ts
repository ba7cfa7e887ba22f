// The privacy policy and the terms of service, shown by the About page; nothing is fetched.

export interface LegalDocumentText {
  title: string;
  updated: string;
  intro: string;
  sections: { title: string; body: string[] }[];
}

export type LegalDocumentKey = "privacy" | "terms";

export const LEGAL_DOCUMENTS: Record<LegalDocumentKey, LegalDocumentText> = {
  privacy: {
    title: "Privacy Policy",
    updated: "July 22, 2026",
    intro: "Orvane TV respects your privacy. We do not sell your data, rent it, or use it for advertising profiles.",
    sections: [
      {
        title: "Data we use",
        body: [
          "Your account stores your account details, the connection settings of your playlists, your favorites, your category and display preferences, and the pairing records of your devices.",
          "For watch history, Orvane stores which items and episodes you watched, display snapshots such as titles and artwork, a Watched or In progress status, last-played and completion times, and an optional resume position. This powers your history, progress badges and resume across your devices.",
          "Watch history never contains stream contents, provider credentials, playback secrets or full provider catalogs. You can reset or remove a single item, clear all history from Settings, or ask us to delete your data.",
        ],
      },
      {
        title: "How we use data",
        body: [
          "We use data only to run the service, sync your preferences between devices, secure your account, troubleshoot problems, provide updates and answer support requests.",
          "Information you send to support is used to help you and not for unrelated marketing.",
        ],
      },
      {
        title: "Sharing",
        body: [
          "We do not sell your data. We share it only as needed to operate hosting, security, support or payment infrastructure, to comply with the law, or to protect the service and its users.",
          "Your content providers, identity providers, operating systems, app stores, browsers and networks receive data directly from your device under their own policies.",
        ],
      },
      {
        title: "Security and retention",
        body: [
          "We apply reasonable safeguards to the data we keep.",
          "Watch history is kept until you remove it, clear it or ask for deletion, subject to backups and legal or security needs. Logging out and wiping a device clear local data on that device only.",
        ],
      },
    ],
  },
  terms: {
    title: "Terms of Service",
    updated: "July 22, 2026",
    intro: "By using Orvane TV, you agree to use it lawfully and responsibly. You are responsible for your use of Orvane.",
    sections: [
      {
        title: "Your responsibility",
        body: [
          "Orvane is a player and playlist-management tool. You are responsible for the playlists, providers, credentials, content, devices, accounts and network traffic you use with it.",
          "Use content only where you hold all rights and permissions needed to access it.",
        ],
      },
      {
        title: "Fair use and account limits",
        body: [
          "Orvane is for normal, fair, personal use. Do not create excessive or shared accounts to abuse the service, evade limits or bans, automate sign-ups, scrape, spam requests or overload the service.",
          "Do not probe, scan, attack, reverse engineer or try to gain unauthorised access to the service's systems, accounts, interfaces, update services, device-pairing flows or other users' data.",
        ],
      },
      {
        title: "Provider abuse",
        body: [
          "Do not abuse playlist or authentication providers, app stores, content networks, CDNs, proxies or other services through Orvane.",
          "Forbidden abuse includes credential stuffing, token theft, account sharing against a provider's rules, bypassing rate limits, restreaming, harvesting catalogs, denial-of-service traffic, circumventing geographic or access controls, and hiding illegal activity.",
        ],
      },
      {
        title: "Service protection",
        body: [
          "Accounts, devices or traffic that appear illegal, abusive, risky, fraudulent or harmful may be suspended, limited, deleted or refused.",
          "The service is provided as-is, without liability for content, your choice of providers, misuse, interruptions, data loss or the actions of providers.",
        ],
      },
    ],
  },
};
