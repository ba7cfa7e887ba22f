import { isUnauthorised } from "./mediaServerRequest.ts";
import type { ProviderSource } from "./providerAdapter.ts";

/** Signs in once per source for the life of the page; concurrent operations share one sign-in. */
export class SessionCache<S> {
  private readonly sessions = new Map<string, Promise<S>>();

  constructor(private readonly signIn: (source: ProviderSource) => Promise<S>) {}

  private key(source: ProviderSource): string {
    return `${source.url ?? ""}\u0000${source.username ?? ""}\u0000${source.password ?? ""}`;
  }

  /** Starts a sign-in and caches it at once; a failed one removes its own entry. */
  private start(source: ProviderSource): Promise<S> {
    const key = this.key(source);
    const pending = this.signIn(source);
    this.sessions.set(key, pending);
    pending.catch(() => {
      if (this.sessions.get(key) === pending) this.sessions.delete(key);
    });
    return pending;
  }

  /** A sign-in of its own, replacing the cached one. */
  fresh(source: ProviderSource): Promise<S> {
    this.sessions.delete(this.key(source));
    return this.start(source);
  }

  /** Runs the operation with the source's session; an unauthorised failure signs in anew once. */
  async run<T>(source: ProviderSource, operation: (session: S) => Promise<T>): Promise<T> {
    const session = await (this.sessions.get(this.key(source)) ?? this.start(source));
    try {
      return await operation(session);
    } catch (error) {
      if (!isUnauthorised(error)) throw error;
      return operation(await this.fresh(source));
    }
  }
}
