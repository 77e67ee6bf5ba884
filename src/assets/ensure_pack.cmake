# Puts the committed placeholder pack in place when the build has no front-end pack of its own
# (a build without Node); a pack that scripts/build made is never replaced.
if(NOT EXISTS "${PACK}")
  get_filename_component(dir "${PACK}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${PLACEHOLDER}" "${PACK}")
endif()
