import type { ReactNode } from "react";
import { LEGAL_DOCUMENTS, type LegalDocumentKey } from "./legalDocuments.ts";

// The documents of the About page: the legal texts, the answer of a question and the two longer
// explanations.

export function LegalDocument({ document }: { document: LegalDocumentKey }) {
  const text = LEGAL_DOCUMENTS[document];
  return (
    <article className="flex max-w-3xl flex-col gap-4">
      <h1 className="m-0 text-3xl font-bold">{text.title}</h1>
      <p className="m-0 text-sm text-zinc-500">Last updated: {text.updated}</p>
      <p className="m-0 text-lg text-zinc-200">{text.intro}</p>
      {text.sections.map((section) => (
        <section key={section.title} className="flex flex-col gap-2">
          <h2 className="m-0 mt-2 text-xl font-semibold">{section.title}</h2>
          {section.body.map((paragraph) => (
            <p key={paragraph} className="m-0 text-zinc-300">
              {paragraph}
            </p>
          ))}
        </section>
      ))}
    </article>
  );
}

export function FaqAnswer({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <article className="flex max-w-3xl flex-col gap-4">
      <h1 className="m-0 text-3xl font-bold">{heading}</h1>
      <p className="m-0 text-lg text-zinc-200">{children}</p>
    </article>
  );
}

interface ExplainerText {
  kicker?: string;
  heading: string;
  intro: string;
  sections: [title: string, body: string][];
  closing?: string;
}

function Explainer({ kicker, heading, intro, sections, closing }: ExplainerText) {
  return (
    <article className="flex max-w-3xl flex-col gap-4">
      {kicker ? <p className="m-0 text-xs font-bold uppercase tracking-[0.3em] text-blue-300">{kicker}</p> : null}
      <h1 className="m-0 text-3xl font-bold">{heading}</h1>
      <p className="m-0 text-lg text-zinc-200">{intro}</p>
      {sections.map(([title, body]) => (
        <section key={title} className="flex flex-col gap-2">
          <h3 className="m-0 mt-2 text-lg font-semibold">{title}</h3>
          <p className="m-0 text-zinc-300">{body}</p>
        </section>
      ))}
      {closing ? <p className="m-0 text-zinc-400">{closing}</p> : null}
    </article>
  );
}

export function PlaylistExplainer() {
  return (
    <Explainer
      heading="What's a playlist?"
      intro="Orvane is a player, not a content service. To watch anything, add an IPTV provider you are authorised to use, or a personal or shared Jellyfin, Emby or Plex server on your local network or a remote one."
      sections={[
        ["IPTV providers", "An IPTV provider is a connection to a content service that supplies live channels and sometimes movies and series. You can add several providers and switch between them."],
        ["M3U and Xtream", "An M3U playlist is a URL listing channels with their stream addresses and gives you live channels. Xtream Codes uses a server address with a username and password and can give you live channels, movies and series."],
        ["Guide data", "An EPG is schedule data, not a stream. For M3U providers you can add an optional XMLTV guide URL; Xtream providers supply their guide automatically where available."],
        ["Media servers", "Jellyfin and Emby servers give you live content, movies and shows; Plex servers give you movies and shows."],
      ]}
      closing="Orvane supplies no content of its own. Use only services and servers you are authorised to access."
    />
  );
}

export function LorePage() {
  return (
    <Explainer
      kicker="Orvane Lore"
      heading="What does Orvane mean?"
      intro="The orvane, in the telling of this lore, was a small observer bird of an imagined age, long vanished, remembered in old accounts of river valleys and quiet towns. What follows is lore, not natural history: a story about the name, told the way an old encyclopedia would tell it."
      sections={[
        ["Setting", "The accounts place the orvane in the river lands of an unnamed old kingdom, in the centuries when travellers still wrote down the birds they met along the roads."],
        ["Description", "It was said to be a slight, grey-blue bird with a pale ring around each eye, easy to overlook and hard to forget once noticed."],
        ["Observed behaviour", "The orvane watched. It perched at the edge of markets, harbours and festivals and followed everything with patient attention, never stealing, never calling out, never interfering with what it saw."],
        ["Habitat", "It kept to high places near people: roof beams, bell towers, the masts of moored boats, anywhere with a wide view of the life below."],
        ["Cultural associations", "Townsfolk took an orvane on the roof as a sign that the house was being kept in mind. Storytellers opened their tales by saying an orvane had seen it all."],
        ["Disappearance", "The accounts grow thin and then stop. No one recorded the last orvane; the bird simply slipped out of the written record, as quietly as it had lived in it."],
        ["Name and legacy", "The name survives as a figure for patient attention: watching closely, taking in what is there, and leaving it as it was."],
      ]}
    />
  );
}
