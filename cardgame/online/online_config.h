// Capacities and built-in values of online play, in one place.
#pragma once

// Connection texts (host, user, password, database name) hold at most 31
// characters; a longer setting is refused, never cut.
#define ONLINE_TEXT_MAX 31
// The links (web page, store pages, donation page): 1023-byte texts.
#define ONLINE_LINK_SIZE 1023
// The player identifier as stored in the database and the save record.
#define ONLINE_IDENTIFIER_MAX 94
// The day text "%02d-%02d-%04d" and the banner's dictionary key.
#define ONLINE_DAY_SIZE 16
#define ONLINE_BANNER_SIZE 64
#define ONLINE_BANNER_DEFAULT "TR109"

// Settings defaults: nothing secret is built in (no password).
#define ONLINE_DEFAULT_HOST "127.0.0.1"
#define ONLINE_DEFAULT_DB_PORT 443
#define ONLINE_DEFAULT_DB_ALT_PORT 3306
#define ONLINE_DEFAULT_USER "fenzo"
#define ONLINE_DEFAULT_DB_NAME "fenzo"
#define ONLINE_DEFAULT_CHAT_PORT 6665

// Built-in links, used while the server's tables give none (settings
// link_website, link_android, link_ios, link_donation replace them).
#define ONLINE_LINK_WEBSITE "https://fenzo.example.org/"
#define ONLINE_LINK_ANDROID "https://fenzo.example.org/android/"
#define ONLINE_LINK_IOS "https://fenzo.example.org/ios/"
#define ONLINE_LINK_DONATION "https://fenzo.example.org/donate/"

// The version of this program, compared with the server's `version` row.
#define ONLINE_PROGRAM_VERSION 262

// Seconds a connect, a read or a write may take before it fails.
#define ONLINE_DB_TIMEOUT 3
// Longest statement sent; a longer one is refused whole.
#define ONLINE_STATEMENT_MAX 65536
