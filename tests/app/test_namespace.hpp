// The app tests keep their own helpers in orv::app::test. Code inside orv::app
// that names `test::X` finds that namespace first, so the shared helpers of
// orv::test are made reachable through it as well.
#pragma once

namespace orv::test {}
namespace orv::app::test {
using namespace ::orv::test;
}
