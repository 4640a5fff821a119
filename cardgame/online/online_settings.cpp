// The settings reader. Values are never printed: they include the password.
#include "cardgame/online/online_settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/framework/framework.h"
#include "platform/platform.h"

namespace {

// Settings are built in layers: the built-in defaults, then the lines of a private file, then
// environment variables, each layer overwriting fields of the same OnlineSettings.
// OnlineSettingsLoad runs them in that order. Both the file and the environment end in
// OnlineSettingsSet, which finds the key in kKeys, checks the value by its kind and writes the
// field only once it is accepted. Refuse counts the refusals without stopping the load, so the
// accepted settings stay in force.
const size_t kFileMax = 64 * 1024;

enum Kind { kText, kPort, kLink };

// The offset must lead to a field that suits the kind: an int for kPort, ONLINE_TEXT_MAX + 1 chars
// for kText, ONLINE_LINK_SIZE chars for kLink. OnlineSettingsSet casts and copies on that basis
// with no further check.
struct Key {
  const char* name;
  const char* variable;
  Kind kind;
  size_t offset;
};

#define ONLINE_KEY(name, variable, kind, field) {name, variable, kind, offsetof(OnlineSettings, field)}
const Key kKeys[] = {
    ONLINE_KEY("db_host", "FENZO_DB_HOST", kText, dbHost),
    ONLINE_KEY("db_port", "FENZO_DB_PORT", kPort, dbPort),
    ONLINE_KEY("db_alt_host", "FENZO_DB_ALT_HOST", kText, dbAltHost),
    ONLINE_KEY("db_alt_port", "FENZO_DB_ALT_PORT", kPort, dbAltPort),
    ONLINE_KEY("db_user", "FENZO_DB_USER", kText, dbUser),
    ONLINE_KEY("db_password", "FENZO_DB_PASSWORD", kText, dbPassword),
    ONLINE_KEY("db_name", "FENZO_DB_NAME", kText, dbName),
    ONLINE_KEY("chat_host", "FENZO_CHAT_HOST", kText, chatHost),
    ONLINE_KEY("chat_port", "FENZO_CHAT_PORT", kPort, chatPort),
    ONLINE_KEY("link_website", "FENZO_LINK_WEBSITE", kLink, linkWebsite),
    ONLINE_KEY("link_android", "FENZO_LINK_ANDROID", kLink, linkAndroid),
    ONLINE_KEY("link_ios", "FENZO_LINK_IOS", kLink, linkIos),
    ONLINE_KEY("link_donation", "FENZO_LINK_DONATION", kLink, linkDonation),
};
#undef ONLINE_KEY

// Takes a length because a key inside the file's text has no NUL after it. The lengths must agree,
// so "db_port" does not match "db_port2".
const Key* FindKey(const char* name, size_t length) {
  for (const Key& key : kKeys)
    if (std::strlen(key.name) == length && std::memcmp(key.name, name, length) == 0) return &key;
  return nullptr;
}

// '\r' counts as blank so that lines ending in CR LF lose the CR when they are trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Printable ASCII without blanks for hosts and names, any byte but controls for
// a password.
bool TextAllowed(const char* value, size_t length, bool password) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)value[i];
    if (c < 32 || c == 127) return false;
    if (!password && (c == ' ' || c >= 128)) return false;
  }
  return true;
}

bool LinkAllowed(const char* value, size_t length) {
  if (length == 0 || length >= ONLINE_LINK_SIZE) return false;
  if (!(length > 8 && strncmp(value, "https://", 8) == 0) && !(length > 7 && strncmp(value, "http://", 7) == 0))
    return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)value[i];
    if (c <= 32 || c >= 127) return false;
  }
  return true;
}

// At most five digits keep n below 100000, so it cannot overflow before the range test. 70000 is
// refused by the range, "00443" gives 443, and a sign or blank is refused as no digit. *port
// changes only on success.
bool ParsePort(const char* value, size_t length, int* port) {
  if (length == 0 || length > 5) return false;
  int n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    n = n * 10 + (value[i] - '0');
  }
  if (n < 1 || n > 65535) return false;
  *port = n;
  return true;
}

// The first refusal goes to why, every refusal to the debug output.
void Refuse(char* why, size_t why_size, int* count, const char* format, ...) __attribute__((format(printf, 4, 5)));
// *count is raised last: why is filled only while it is 0, so later refusals leave the first
// reason in place.
void Refuse(char* why, size_t why_size, int* count, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  core_FormatV(text, sizeof text, format, args);
  va_end(args);
  core_DebugPrint("Online settings: %s\n", text);
  if (why && why_size && *count == 0) std::snprintf(why, why_size, "%s", text);
  ++*count;
}

// Shown form of a name from the file: printable, cut.
std::string Shown(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length && i < 40; ++i) {
    unsigned char c = (unsigned char)text[i];
    out += (c >= 32 && c < 127) ? (char)c : '?';
  }
  return out;
}

}  // namespace

void OnlineSettingsDefaults(OnlineSettings* s) {
  // Clearing first leaves dbPassword, which has no line below, as an empty text.
  std::memset(s, 0, sizeof *s);
  std::snprintf(s->dbHost, sizeof s->dbHost, "%s", ONLINE_DEFAULT_HOST);
  std::snprintf(s->dbAltHost, sizeof s->dbAltHost, "%s", ONLINE_DEFAULT_HOST);
  std::snprintf(s->chatHost, sizeof s->chatHost, "%s", ONLINE_DEFAULT_HOST);
  s->dbPort = ONLINE_DEFAULT_DB_PORT;
  s->dbAltPort = ONLINE_DEFAULT_DB_ALT_PORT;
  s->chatPort = ONLINE_DEFAULT_CHAT_PORT;
  std::snprintf(s->dbUser, sizeof s->dbUser, "%s", ONLINE_DEFAULT_USER);
  std::snprintf(s->dbName, sizeof s->dbName, "%s", ONLINE_DEFAULT_DB_NAME);
  std::snprintf(s->linkWebsite, sizeof s->linkWebsite, "%s", ONLINE_LINK_WEBSITE);
  std::snprintf(s->linkAndroid, sizeof s->linkAndroid, "%s", ONLINE_LINK_ANDROID);
  std::snprintf(s->linkIos, sizeof s->linkIos, "%s", ONLINE_LINK_IOS);
  std::snprintf(s->linkDonation, sizeof s->linkDonation, "%s", ONLINE_LINK_DONATION);
}

int OnlineSettingsSet(OnlineSettings* s, const char* name, const char* value, size_t length) {
  if (!s || !name || !value) return 0;
  const Key* key = FindKey(name, std::strlen(name));
  if (!key) return 0;
  char* field = reinterpret_cast<char*>(s) + key->offset;
  switch (key->kind) {
    case kPort:
      return ParsePort(value, length, reinterpret_cast<int*>(field)) ? 1 : 0;
    case kLink:
      if (!LinkAllowed(value, length)) return 0;
      std::memcpy(field, value, length);
      field[length] = 0;
      return 1;
    case kText: {
      bool password = std::strcmp(key->name, "db_password") == 0;
      // An empty password is allowed (the default); an empty host or name is not.
      if ((length == 0 && !password) || length > ONLINE_TEXT_MAX || !TextAllowed(value, length, password)) return 0;
      std::memcpy(field, value, length);
      field[length] = 0;
      return 1;
    }
  }
  return 0;
}

// Each line stands alone: a refused one is counted and the rest are still applied. When a key
// comes twice, the last accepted value wins, as each one overwrites the field.
int OnlineSettingsParse(OnlineSettings* s, const char* text, size_t size, const char* name, char* why,
                        size_t why_size) {
  if (!name) name = "settings";
  int refused = 0;
  size_t line_start = 0;
  for (int line = 1; line_start < size; ++line) {
    size_t end = line_start;
    while (end < size && text[end] != '\n') ++end;
    const char* p = text + line_start;
    size_t n = end - line_start;
    // Moved before any continue, so that skipped and refused lines advance too. The + 1 steps over
    // the newline; after a last line without one it goes past size, which ends the loop.
    line_start = end + 1;
    while (n && IsBlank(*p)) ++p, --n;
    while (n && IsBlank(p[n - 1])) --n;
    if (n == 0 || *p == '#') continue;
    // The first '=' splits the line, so a value may itself hold one.
    const char* equals = static_cast<const char*>(std::memchr(p, '=', n));
    if (!equals || std::memchr(p, 0, n)) {
      Refuse(why, why_size, &refused, "%s line %d: not a \"key = value\" line (refused)", name, line);
      continue;
    }
    // For "db_port = 3306" n is 14 and equals is at 8: the key shrinks from 8 characters to 7, the
    // value from 5 to the 4 of "3306".
    size_t key_length = equals - p;
    while (key_length && IsBlank(p[key_length - 1])) --key_length;
    const char* value = equals + 1;
    size_t value_length = n - (value - p);
    while (value_length && IsBlank(*value)) ++value, --value_length;
    const Key* key = FindKey(p, key_length);
    if (!key) {
      Refuse(why, why_size, &refused, "%s line %d: unknown key \"%s\" (refused)", name, line,
             Shown(p, key_length).c_str());
      continue;
    }
    std::string copy(value, value_length);
    if (!OnlineSettingsSet(s, key->name, copy.c_str(), copy.size()))
      Refuse(why, why_size, &refused, "%s line %d: %s refused (%s)", name, line, key->name,
             key->kind == kPort   ? "a port is 1 to 65535"
             : key->kind == kLink ? "a link is an http:// or https:// address under 1023 characters"
                                  : "a text of 1 to 31 characters");
  }
  return refused;
}

int OnlineSettingsPath(char* out, size_t size) {
  if (!out || !size) return 0;
  out[0] = 0;
  const char* named = std::getenv("FENZO_ONLINE_CONFIG");
  int n;
  // A variable set to an empty text counts as unset here, and the next choice is taken.
  if (named && *named) {
    n = std::snprintf(out, size, "%s", named);
  } else {
    const char* base = std::getenv("XDG_CONFIG_HOME");
    if (base && *base) {
      n = std::snprintf(out, size, "%s/fenzo/online.conf", base);
    } else {
      const char* home = std::getenv("HOME");
      n = std::snprintf(out, size, "%s/.config/fenzo/online.conf", home ? home : "");
    }
  }
  // snprintf returns the length the whole path needs, so n >= size means it was cut. out is
  // emptied so that a shortened path is not opened.
  if (n < 0 || (size_t)n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int OnlineSettingsLoad(OnlineSettings* s, char* why, size_t why_size) {
  OnlineSettingsDefaults(s);
  if (why && why_size) why[0] = 0;
  int refused = 0;
  char path[4096];
  const char* named = std::getenv("FENZO_ONLINE_CONFIG");
  // An absent file is a refusal only when the variable named it; the default file is optional.
  bool must_exist = named && *named;
  if (!OnlineSettingsPath(path, sizeof path)) {
    Refuse(why, why_size, &refused, "the settings path is too long (refused)");
  } else {
    std::string text;
    int error = 0;
    switch (kwDiskReadPrivate(path, kFileMax, &text, &error)) {
      case kwPrivateFileDone:
        // OnlineSettingsParse counts from 0 on its own and would report its first refusal as the
        // first of all, so why is passed only while none stands.
        refused += OnlineSettingsParse(s, text.data(), text.size(), path, refused ? nullptr : why, why_size);
        break;
      case kwPrivateFileAbsent:
        if (!must_exist) break;
        [[fallthrough]];
      case kwPrivateFileOpenFailed:
        Refuse(why, why_size, &refused, "cannot read %s: %s", path, std::strerror(error));
        break;
      case kwPrivateFileNotPlain:
        Refuse(why, why_size, &refused, "%s is not a plain file (refused)", path);
        break;
      case kwPrivateFileOtherOwner:
        Refuse(why, why_size, &refused, "%s belongs to another user (refused)", path);
        break;
      case kwPrivateFileShared:
        Refuse(why, why_size, &refused, "%s may be read or written by others: chmod 600 it (refused)", path);
        break;
      case kwPrivateFileTooLarge:
        Refuse(why, why_size, &refused, "%s is larger than 64 KB (refused)", path);
        break;
      default:
        Refuse(why, why_size, &refused, "cannot read %s", path);
        break;
    }
  }
  // Runs even when the file was refused, so the environment can still set each key on top of the
  // defaults.
  for (const Key& key : kKeys) {
    const char* value = std::getenv(key.variable);
    // Only an unset variable is skipped. An empty one is a value: an empty FENZO_DB_PASSWORD
    // clears a password set by the file, while an empty host or port is refused.
    if (!value) continue;
    if (!OnlineSettingsSet(s, key.name, value, std::strlen(value)))
      Refuse(why, why_size, &refused, "%s refused (%s)", key.variable,
             key.kind == kPort ? "a port is 1 to 65535" : key.kind == kLink ? "not an http(s) link" : "a text of 1 to 31 characters");
  }
  return refused == 0 ? 1 : 0;
}
