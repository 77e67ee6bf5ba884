// The records module is declarations only; this unit checks that each family's header stands on
// its own and gives the static library its object.
#include "records/chat.hpp"
#include "records/directory.hpp"
#include "records/org.hpp"
#include "records/sync.hpp"
#include "records/drive.hpp"
#include "records/vault.hpp"
