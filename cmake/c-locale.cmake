# Included by the scripts that read what other programs print: those programs run in the C
# locale, so that their headings and messages are the untranslated ones the scripts look for,
# whatever the language of whoever builds.
set(ENV{LC_ALL} C)
unset(ENV{LANGUAGE})
