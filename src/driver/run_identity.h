// Who a run by root acts as.
//
// A run whose effective user is root must not do for another user what that
// user could not do: write or read any file through a link they put where a
// program file belongs. take_run_identity(), called before the run opens
// any file, looks at the BBS directory and at the directory of every entry
// that QUILLBOX.DAT, .TXT, .ANS and .MRK lead through as links. A directory
// that someone other than root can write (its owner is not root, or it has
// group or other write bits) is trusted only as far as its owner: when all
// such directories belong to one user, the run takes on that user's
// identity (its groups, group and user, in that order, and for good), so
// every file is opened with that user's rights. When they belong to
// different users, or one of them belongs to root, or the identity cannot
// be taken, the run stops (77) naming the directory and the two ways out:
// run it as the BBS user, or make the directory writable by its owner only.
// A run by any other user, or by root where no one else can write, is
// unchanged.
#pragma once

#include "driver/run_state.h"

namespace quillbox {

void take_run_identity(const RunState& run);

}  // namespace quillbox
