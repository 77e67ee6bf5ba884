// libgit2 failures as halvo::Error: the code, class and message of the failed call kept as a typed
// payload, so callers can test GIT_ENOTFOUND or GIT_ERROR_INDEX without matching texts.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace halvo::git {

// What libgit2 reported for one failed call: the return code (GIT_ENOTFOUND, ...), the error class
// (GIT_ERROR_INDEX, ...) and its message.
struct GitError {
    int code = 0;
    int klass = 0;
    std::string message;
};

// The last libgit2 error of this thread for a call that returned `rc`.
GitError last_error(int rc);

// An Error whose root text is libgit2's message, carrying the GitError payload; with a context the
// display reads "context: message".
Error make_error(int rc, std::string_view context = {});

// Throws make_error when rc < 0; returns rc otherwise.
inline int check(int rc, std::string_view context = {}) {
    if (rc < 0) throw make_error(rc, context);
    return rc;
}

// The libgit2 detail of an error, when it came from libgit2.
const GitError* git_error_of(const Error& e);
// libgit2's return code of the error, 0 when it did not come from libgit2.
int error_code(const Error& e);
// libgit2's error class of the error, 0 when it did not come from libgit2.
int error_class(const Error& e);

}  // namespace halvo::git
