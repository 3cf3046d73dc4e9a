# Where QUILLMARK_CHECKS_REQUIRED is set in the environment when the build is configured, as in
# CI, every check must run: a check that lacks a tool (and exits 77) fails instead of being
# skipped, and what the build can see missing stops it at once.
if(DEFINED ENV{QUILLMARK_CHECKS_REQUIRED})
  set(checks_required ON)
  set(skip_when_missing "")
else()
  set(checks_required OFF)
  set(skip_when_missing SKIP_RETURN_CODE 77)
endif()
# Debian's rpm keeps a database in ~/.rpmdb, which a mere query makes: the checks that run rpm
# have a home of this build's instead, and leave nothing in the builder's.
set(checks_home "${PROJECT_BINARY_DIR}/checks-home")
file(MAKE_DIRECTORY "${checks_home}")
set(in_checks_home ENVIRONMENT_MODIFICATION "HOME=set:${checks_home}")
