// Settings of online play: the database and chat servers and the links. Read
// from the file FENZO_ONLINE_CONFIG names, else $XDG_CONFIG_HOME/fenzo/online.conf
// (~/.config when unset): lines "key = value", '#' starts a comment. Then each
// FENZO_<KEY> variable (FENZO_DB_HOST ... FENZO_CHAT_PORT, FENZO_LINK_WEBSITE ...)
// replaces its key. The file holds a password: one that others may read or
// write, or that another user owns, is refused whole. Reports name the file,
// the line and the key, never a value.
#pragma once

#include <cstddef>

#include "cardgame/online/online_config.h"

struct OnlineSettings {
  char dbHost[ONLINE_TEXT_MAX + 1];
  int dbPort;
  char dbAltHost[ONLINE_TEXT_MAX + 1];
  int dbAltPort;
  char dbUser[ONLINE_TEXT_MAX + 1];
  char dbPassword[ONLINE_TEXT_MAX + 1];
  char dbName[ONLINE_TEXT_MAX + 1];
  char chatHost[ONLINE_TEXT_MAX + 1];
  int chatPort;
  char linkWebsite[ONLINE_LINK_SIZE];
  char linkAndroid[ONLINE_LINK_SIZE];
  char linkIos[ONLINE_LINK_SIZE];
  char linkDonation[ONLINE_LINK_SIZE];
};

// Defaults: hosts 127.0.0.1, ports 443 then 3306, user and database "fenzo", no
// password, chat port 6665, the built-in links.
void OnlineSettingsDefaults(OnlineSettings* settings);

// Sets one key from its text: texts of 1..31 characters (links: 1..1022, http or
// https), ports 1..65535 in decimal. -> 1; 0 for an unknown key or a refused
// value (the setting is left as it was).
int OnlineSettingsSet(OnlineSettings* settings, const char* key, const char* value, size_t length);

// Applies the lines of a settings text (size bytes, NULs allowed and refused).
// -> the number of refused lines; the first refusal's reason goes to why (may
// be null), the others to the debug output.
int OnlineSettingsParse(OnlineSettings* settings, const char* text, size_t size, const char* name,
                        char* why, size_t why_size);

// The settings file's path: FENZO_ONLINE_CONFIG, else the default path. -> 1; 0
// when it does not fit (out gets "").
int OnlineSettingsPath(char* out, size_t size);

// Defaults, the file (when there is one), then the environment. -> 1 when all
// was accepted; 0 when the file or a setting was refused (the rest stands) or
// when the file FENZO_ONLINE_CONFIG names cannot be read. why as above.
int OnlineSettingsLoad(OnlineSettings* settings, char* why, size_t why_size);
