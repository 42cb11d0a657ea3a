#pragma once

// The rendered icons live in a static library; a static library's resources are registered
// only when something calls this (once is enough, more calls do no harm).
namespace IconResources {
void Init();
}
