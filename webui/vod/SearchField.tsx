import { useEffect, useRef, useState } from "react";

interface SearchFieldProps {
  mode: "dpad" | "mouse";
  /** The term to show again when the field comes back, as after a film's detail page. */
  term: { current: string };
  onSearch: (query: string) => void;
}

/** The search term and its buttons; the term's state lives here, so typing renders nothing else. */
export function SearchField({ mode, term, onSearch }: SearchFieldProps) {
  const [query, setQueryState] = useState(term.current);
  const setQuery = (value: string) => {
    term.current = value;
    setQueryState(value);
  };
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <form
      className="flex gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        if (mode === "dpad") {
          (window as unknown as { OrvaneAndroidPlayer?: { hideKeyboard?: () => void } }).OrvaneAndroidPlayer?.hideKeyboard?.();
          field.current?.blur();
        }
        onSearch(query);
      }}
    >
      <div className="relative flex-1">
        <input
          ref={field}
          data-testid="search-input"
          aria-label="Search term"
          placeholder="Type title, channel, or program name"
          className="focusable w-full rounded-lg bg-white/10 px-3 py-2"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        {query && (
          <button
            type="button"
            aria-label="Clear search"
            className="absolute right-2 top-1/2 -translate-y-1/2 text-lg"
            onClick={() => {
              setQuery("");
              field.current?.focus();
            }}
          >
            ×
          </button>
        )}
      </div>
      {mode === "mouse" && (
        <button type="submit" data-testid="search-button" className="focusable rounded-lg bg-blue-600 px-4 py-2">
          Search
        </button>
      )}
    </form>
  );
}
