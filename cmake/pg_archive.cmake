# Prepares the PostgreSQL server archive at configure time and exposes its path and SHA-256 as build settings.
set(HALVO_PG_ARCHIVE_DIR ${CMAKE_BINARY_DIR}/pg-archive)
set(HALVO_PG_ARCHIVE ${HALVO_PG_ARCHIVE_DIR}/postgresql-18.4.0-linux-x64.tar.gz)
execute_process(
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/prepare-pg-archive ${HALVO_PG_ARCHIVE_DIR}
  RESULT_VARIABLE pg_archive_rc)
if(NOT pg_archive_rc EQUAL 0)
  message(FATAL_ERROR "could not prepare the PostgreSQL server archive (scripts/prepare-pg-archive)")
endif()
file(READ ${HALVO_PG_ARCHIVE}.sha256 HALVO_PG_ARCHIVE_SHA256)
string(STRIP "${HALVO_PG_ARCHIVE_SHA256}" HALVO_PG_ARCHIVE_SHA256)
message(STATUS "PostgreSQL server archive: ${HALVO_PG_ARCHIVE} (sha256 ${HALVO_PG_ARCHIVE_SHA256})")
