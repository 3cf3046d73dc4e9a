# Writes the linux-<arch> presets, one of each kind for every cross target of cmake/targets.txt,
# into cmake/presets/linux.json, which CMakePresets.json includes. Run it after changing the table:
#   cmake -P cmake/write-presets.cmake [-DOUTPUT=<file>]
# The test presets.targets fails while the committed file is not what this writes.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
if(NOT OUTPUT)
  set(OUTPUT "${CMAKE_CURRENT_LIST_DIR}/presets/linux.json")
endif()

set(configure "")
set(build "")
set(test "")
set(workflow "")
quillmark_targets(architectures)
foreach(architecture IN LISTS architectures)
  quillmark_target(debian ${architecture})
  if(QUILLMARK_TARGET_QEMU STREQUAL "-")
    continue()
  endif()
  set(name "linux-${architecture}")
  set(triplet "${QUILLMARK_TARGET_TRIPLET}")
  list(APPEND configure
       "    {\"name\": \"${name}\", \"inherits\": [\"base\", \"debian-cross\", \"optimised\", \"hardening\", \"checked-package\"],\n     \"displayName\": \"Debian ${architecture} (${triplet}): cross-built, the test suite under qemu-user, the packages\",\n     \"cacheVariables\": {\"QUILLMARK_TARGET_TRIPLET\": \"${triplet}\"}}")
  list(APPEND build "    {\"name\": \"${name}\", \"configurePreset\": \"${name}\"}")
  list(APPEND test "    {\"name\": \"${name}\", \"inherits\": [\"base\"], \"configurePreset\": \"${name}\"}")
  list(APPEND workflow
       "    {\"name\": \"${name}\",\n     \"displayName\": \"Debian ${architecture}: cross-build, run the test suite under qemu-user, and make and check the packages\",\n     \"steps\": [{\"type\": \"configure\", \"name\": \"${name}\"}, {\"type\": \"build\", \"name\": \"${name}\"},\n               {\"type\": \"test\", \"name\": \"${name}\"}]}")
endforeach()

set(text "{\n  \"version\": 6,\n  \"include\": [\"parents.json\"],\n")
foreach(kind IN ITEMS configure build test workflow)
  list(JOIN ${kind} ",\n" presets)
  string(APPEND text "  \"${kind}Presets\": [\n${presets}\n  ]")
  if(NOT kind STREQUAL "workflow")
    string(APPEND text ",")
  endif()
  string(APPEND text "\n")
endforeach()
string(APPEND text "}\n")
file(WRITE "${OUTPUT}" "${text}")
