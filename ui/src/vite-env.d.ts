/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QUORVEL_SERVER_URL?: string;
}
