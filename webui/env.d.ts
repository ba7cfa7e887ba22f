/** The product version, from the repository's VERSION file. */
declare const __APP_VERSION__: string;
