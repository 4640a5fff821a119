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

// The main menu's other pages (settings link_forum, link_android_self,
// link_android_sibling, link_wiki, link_ios_<fr|de|it|es|en>): the forum, the
// program's own Android page, the sibling edition's, the encyclopedia article
// and the program's iOS page in the storefront of the interface language.
#define ONLINE_LINK_FORUM "https://fenzo.example.org/forum/"
#define ONLINE_LINK_ANDROID_SELF "https://fenzo.example.org/android/fenzo/"
#define ONLINE_LINK_ANDROID_SIBLING "https://fenzo.example.org/android/sibling/"
#define ONLINE_LINK_WIKI "https://fenzo.example.org/wiki/"
#define ONLINE_LINK_IOS_FR "https://fenzo.example.org/ios/fr/"
#define ONLINE_LINK_IOS_DE "https://fenzo.example.org/ios/de/"
#define ONLINE_LINK_IOS_IT "https://fenzo.example.org/ios/it/"
#define ONLINE_LINK_IOS_ES "https://fenzo.example.org/ios/es/"
#define ONLINE_LINK_IOS_EN "https://fenzo.example.org/ios/en/"

// The version of this program, compared with the server's `version` row.
#define ONLINE_PROGRAM_VERSION 262

// Seconds a connect, a read or a write may take before it fails.
#define ONLINE_DB_TIMEOUT 3
// ... once the program is ending: its last writes, one attempt each, end
// within ONLINE_END_SECONDS.
#define ONLINE_DB_END_TIMEOUT 1
// Real seconds the program's end waits for its workers before it ends them.
#define ONLINE_END_SECONDS 2.0
// The authentication the game's account uses (data/online/grants.sql makes it
// with the server's default): the only one the client answers.
#define ONLINE_DB_AUTH_PLUGINS "mysql_native_password"
// Longest statement sent; a longer one is refused whole.
#define ONLINE_STATEMENT_MAX 65536
