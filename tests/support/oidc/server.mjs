// A private OAuth 2.0 authorization server for the tests: oidc-provider on 127.0.0.1 at a free
// port, with one public test client (PKCE, loopback redirects, the device grant, refresh tokens)
// and one confidential client with which the mail server introspects tokens.
//
// Standard output carries "listening <port>" once the server answers, then one reply line per
// command read from standard input:
//   expire <Model>    every stored token of that kind (RefreshToken, AccessToken, DeviceCode)
//                     counts as expired from now on; replies "ok expire <count>"
//   revoke <token>    revokes the token at the revocation endpoint; replies "ok revoke <status>"
// Options: --tls-cert=FILE --tls-key=FILE (https on "localhost"), --access-ttl=S,
// --refresh-ttl=S, --device-ttl=S, --interval=S (the device grant's polling interval),
// --slow-down=N (the first N polls that would be told authorization_pending are told slow_down).
import { readFileSync } from 'node:fs';
import * as http from 'node:http';
import * as https from 'node:https';
import { createInterface } from 'node:readline';
import { randomBytes } from 'node:crypto';

import Provider from 'oidc-provider';

// Standard output is the test's: the provider's own notices go to standard error with the rest.
console.log = console.error;
console.info = console.error;

export const kTestClientId = 'quillon-test';
export const kIntrospectionClientId = 'mail-server';
export const kIntrospectionSecret = 'mail-server-secret';

function Options(argv) {
  const options = {
    accessTtl: 3600, refreshTtl: 86400, deviceTtl: 600, interval: 1, slowDown: 0,
  };
  for (const argument of argv) {
    const [name, value] = argument.replace(/^--/, '').split('=');
    const key = name.replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
    options[key] = /^\d+$/.test(value) ? Number(value) : value;
  }
  return options;
}

// Tokens in memory, with a way for the test to make them expire.
const stored = new Map();

class MemoryAdapter {
  constructor(model) { this.model = model; }

  key(id) { return `${this.model}:${id}`; }

  async upsert(id, payload) { stored.set(this.key(id), { ...payload }); }

  async find(id) { return stored.get(this.key(id)); }

  async findByUserCode(userCode) {
    return [...stored.entries()].find(
      ([key, payload]) => key.startsWith(`${this.model}:`) && payload.userCode === userCode,
    )?.[1];
  }

  async findByUid(uid) {
    return [...stored.entries()].find(
      ([key, payload]) => key.startsWith(`${this.model}:`) && payload.uid === uid,
    )?.[1];
  }

  async consume(id) {
    const payload = stored.get(this.key(id));
    if (payload) payload.consumed = Math.floor(Date.now() / 1000);
  }

  async destroy(id) { stored.delete(this.key(id)); }

  async revokeByGrantId(grantId) {
    for (const [key, payload] of stored.entries()) {
      if (payload.grantId === grantId) stored.delete(key);
    }
  }
}

function ExpireAll(model) {
  let count = 0;
  const past = Math.floor(Date.now() / 1000) - 1;
  for (const [key, payload] of stored.entries()) {
    if (key.startsWith(`${model}:`)) {
      payload.exp = past;
      count += 1;
    }
  }
  return count;
}

function Configuration(options) {
  return {
    adapter: MemoryAdapter,
    clients: [
      {
        client_id: kTestClientId,
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: ['http://127.0.0.1/'],
        response_types: ['code'],
        grant_types: ['authorization_code', 'refresh_token',
          'urn:ietf:params:oauth:grant-type:device_code'],
      },
      {
        client_id: kIntrospectionClientId,
        client_secret: kIntrospectionSecret,
        token_endpoint_auth_method: 'client_secret_basic',
        redirect_uris: [],
        response_types: [],
        grant_types: [],
      },
    ],
    cookies: { keys: [randomBytes(32).toString('hex')] },
    scopes: ['openid', 'offline_access', 'mail'],
    features: {
      deviceFlow: { enabled: true },
      introspection: { enabled: true },
      revocation: { enabled: true },
      resourceIndicators: { enabled: false },
    },
    // Like the mail providers, a refresh token for every sign-in of a client allowed to refresh,
    // without asking for prompt=consent.
    issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
    pkce: { required: () => true },
    ttl: {
      AccessToken: options.accessTtl,
      RefreshToken: options.refreshTtl,
      DeviceCode: options.deviceTtl,
    },
  };
}

// What the provider leaves out or cannot be made to do by configuration: the device grant's
// interval, and slow_down answers.
function AddTestBehaviour(provider, options) {
  let slowDowns = options.slowDown;
  provider.use(async (ctx, next) => {
    await next();
    if (ctx.path === '/device/auth' && ctx.status === 200 && ctx.body) {
      ctx.body.interval = options.interval;
    }
    if (ctx.path === '/token' && ctx.body?.error === 'authorization_pending' && slowDowns > 0) {
      slowDowns -= 1;
      ctx.body = { error: 'slow_down', error_description: 'polling too fast' };
    }
  });
}

async function Revoke(issuer, token) {
  const reply = await fetch(`${issuer}/token/revocation`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ token, client_id: kTestClientId }),
  });
  return reply.status;
}

function ServeCommands(issuer) {
  const lines = createInterface({ input: process.stdin });
  lines.on('line', async (line) => {
    const [command, argument] = line.trim().split(/\s+/);
    if (command === 'expire') {
      process.stdout.write(`ok expire ${ExpireAll(argument)}\n`);
    } else if (command === 'revoke') {
      process.stdout.write(`ok revoke ${await Revoke(issuer, argument)}\n`);
    } else {
      process.stdout.write(`unknown ${command}\n`);
    }
  });
  // The test that started the server has gone: so does the server.
  lines.on('close', () => process.exit(0));
}

function Main() {
  const options = Options(process.argv.slice(2));
  const tls = options.tlsCert && options.tlsKey;
  const server = tls
    ? https.createServer({ cert: readFileSync(options.tlsCert), key: readFileSync(options.tlsKey) })
    : http.createServer();
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    const issuer = tls ? `https://localhost:${port}` : `http://127.0.0.1:${port}`;
    const provider = new Provider(issuer, Configuration(options));
    AddTestBehaviour(provider, options);
    server.on('request', provider.callback());
    ServeCommands(issuer);
    process.stdout.write(`listening ${port}\n`);
  });
}

Main();
