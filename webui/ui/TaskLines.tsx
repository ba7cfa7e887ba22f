/** Running background work as a pulsing list of one line a task. */
export function TaskLines({ messages }: { messages: string[] }) {
  return (
    <ul className="flex flex-col gap-1">
      {messages.map((message, i) => (
        <li key={`${i}:${message}`} className="flex items-center gap-2 text-xs text-zinc-400">
          <span className="h-1.5 w-1.5 animate-pulse rounded-full bg-blue-400" aria-hidden="true" />
          {message}
        </li>
      ))}
    </ul>
  );
}
