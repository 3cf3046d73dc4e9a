# Read after a glibc subdirectory's own Makefile by cmake/glibc.cmake. The goal `static-only`
# makes what a static link takes from the subdirectory: its objects of libc.a and
# libc_nonshared.a, the archives and start-up files it installs, and its list of stubs for
# <gnu/stubs.h>; none of the shared objects that glibc's own `subdir_lib` and `stubs` build too.
# It writes the installed files' names, one a line, to static-only-lib in the subdirectory's
# build folder.
static-only-lib := $(filter %.o lib%.a,$(filter-out %_pic.a,$(install-lib)))
static-only-stub-objs := $(filter %.o %.oS,$(objs-for-stubs))
.PHONY: static-only
static-only: $(objpfx)stamp.o $(objpfx)stamp.oS $(addprefix $(objpfx),$(static-only-lib)) \
             $(static-only-stub-objs)
ifneq (,$(strip $(static-only-stub-objs)))
	(cd $(objpfx).; $(OBJDUMP) -h $(patsubst $(objpfx)%,%,$(static-only-stub-objs))) | \
	$(AWK) '/\.gnu\.glibc-stub\./ { sub(/\.gnu\.glibc-stub\./, "", $$2); stubs[$$2] = 1; } \
		END { for (s in stubs) print "#define __stub_" s }' > $(objpfx)stubsT
	mv -f $(objpfx)stubsT $(objpfx)stubs
else
	> $(objpfx)stubs
endif
	printf '%s\n' $(static-only-lib) > $(objpfx)static-only-libT
	mv -f $(objpfx)static-only-libT $(objpfx)static-only-lib
