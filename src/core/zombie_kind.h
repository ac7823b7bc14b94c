// What a friend who is no longer a friend did: the notice tells which.
#pragma once

namespace velmo {

enum class ZombieKind {
    deleted,
    blocked,
    unknown,  // not judged a zombie, or listed from a run that did not keep which notice came
};

}  // namespace velmo
