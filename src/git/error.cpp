// libgit2 failures captured into the error chain with their code, class and message.
#include "git/error.hpp"

#include <git2.h>

namespace halvo::git {

GitError last_error(int rc) {
    GitError out;
    out.code = rc;
    const git_error* e = git_error_last();
    if (e && e->message && *e->message) {
        out.klass = e->klass;
        out.message = e->message;
    } else {
        out.message = "libgit2 error " + std::to_string(rc);
    }
    return out;
}

Error make_error(int rc, std::string_view context) {
    GitError detail = last_error(rc);
    Error err(detail.message);
    if (!context.empty()) err.context(std::string(context));
    err.with_payload(std::move(detail));
    return err;
}

const GitError* git_error_of(const Error& e) {
    return e.payload<GitError>();
}

int error_code(const Error& e) {
    const auto* d = git_error_of(e);
    return d ? d->code : 0;
}

int error_class(const Error& e) {
    const auto* d = git_error_of(e);
    return d ? d->klass : 0;
}

}  // namespace halvo::git
