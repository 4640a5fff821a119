// A client library as an older one is: it lacks the authentication
// restriction, so its mysql_options refuses that option as it refuses every
// option it does not know; everything else is the real library's.
#include <dlfcn.h>
#include <mysql.h>

extern "C" int mysql_options(MYSQL* mysql, enum mysql_option option, const void* arg) {
  if (option == MARIADB_OPT_RESTRICTED_AUTH) return 1;
  using Options = int (*)(MYSQL*, enum mysql_option, const void*);
  static const Options real = reinterpret_cast<Options>(dlsym(RTLD_NEXT, "mysql_options"));
  return real ? real(mysql, option, arg) : 1;
}
