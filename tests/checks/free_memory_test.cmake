# The build's reading of the memory it may use (cmake/FreeMemory.cmake), on
# made-up machines: each case writes a /proc and a control-group tree into a
# folder that stands for / and asks what the tightest group leaves free.
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P free_memory_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/FreeMemory.cmake)

set(GiB 1073741824)
set(MiB 1048576)
set(failures 0)

# A file of the made-up machine, with its folders.
function(put root file text)
  get_filename_component(dir "${root}${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${root}${file}" "${text}")
endfunction()

function(expect case root want)
  set(ORV_SYS_ROOT "${root}")
  orv_cgroup_free_mb(got)
  if(NOT "${got}" STREQUAL "${want}")
    message(SEND_ERROR "${case}: free ${got} MB, expected '${want}'")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  else()
    message(STATUS "${case}: ${got}")
  endif()
endfunction()

set(v1_mounts "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n")
set(v2_only "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n")
set(hybrid "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n")

# Version 1, a limit of 8 GiB on the process's own group: the limit less what
# it uses, with the page cache it can drop given back.
set(r ${WORK_DIR}/v1)
file(REMOVE_RECURSE ${r})
put(${r} /proc/self/mountinfo "${v1_mounts}")
put(${r} /proc/self/cgroup "4:memory:/ci/job\n0::/\n")
math(EXPR limit "8 * ${GiB}")
math(EXPR used "1 * ${GiB}")
math(EXPR cache "512 * ${MiB}")
put(${r} /sys/fs/cgroup/memory/ci/job/memory.limit_in_bytes "${limit}\n")
put(${r} /sys/fs/cgroup/memory/ci/job/memory.usage_in_bytes "${used}\n")
put(${r} /sys/fs/cgroup/memory/ci/job/memory.stat "cache 9\ntotal_inactive_file ${cache}\n")
expect("version 1, the group's own limit" ${r} 7680)

# Version 1, the limit on a parent, none on the group itself (the number near
# 2^63 that version 1 writes for none).
set(r ${WORK_DIR}/v1parent)
file(REMOVE_RECURSE ${r})
put(${r} /proc/self/mountinfo "${v1_mounts}")
put(${r} /proc/self/cgroup "4:memory:/ci/job\n")
put(${r} /sys/fs/cgroup/memory/ci/job/memory.limit_in_bytes "9223372036854771712\n")
put(${r} /sys/fs/cgroup/memory/ci/job/memory.usage_in_bytes "${used}\n")
math(EXPR limit "6 * ${GiB}")
put(${r} /sys/fs/cgroup/memory/ci/memory.limit_in_bytes "${limit}\n")
put(${r} /sys/fs/cgroup/memory/ci/memory.usage_in_bytes "${used}\n")
expect("version 1, a parent's limit" ${r} 5120)

# Version 1 in a container: the mount shows the container's own group at the
# mount point, and /proc/self/cgroup names the process's group in full, here
# a group inside the container's with a tighter limit of its own.
set(r ${WORK_DIR}/v1container)
file(REMOVE_RECURSE ${r})
put(${r} /proc/self/mountinfo "40 36 0:36 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n")
put(${r} /proc/self/cgroup "4:memory:/docker/abc/job\n")
math(EXPR limit "8 * ${GiB}")
put(${r} /sys/fs/cgroup/memory/memory.limit_in_bytes "${limit}\n")
put(${r} /sys/fs/cgroup/memory/memory.usage_in_bytes "${used}\n")
math(EXPR limit "3 * ${GiB}")
put(${r} /sys/fs/cgroup/memory/job/memory.limit_in_bytes "${limit}\n")
put(${r} /sys/fs/cgroup/memory/job/memory.usage_in_bytes "${used}\n")
expect("version 1 in a container, a group inside it" ${r} 2048)

# Version 2 alone, mounted at /sys/fs/cgroup.
set(r ${WORK_DIR}/v2)
file(REMOVE_RECURSE ${r})
put(${r} /proc/self/mountinfo "${v2_only}")
put(${r} /proc/self/cgroup "0::/user.slice/ci.scope\n")
math(EXPR limit "8 * ${GiB}")
put(${r} /sys/fs/cgroup/user.slice/ci.scope/memory.max "${limit}\n")
put(${r} /sys/fs/cgroup/user.slice/ci.scope/memory.current "${used}\n")
put(${r} /sys/fs/cgroup/user.slice/ci.scope/memory.stat "anon 5\ninactive_file ${cache}\n")
put(${r} /sys/fs/cgroup/user.slice/memory.max "max\n")
put(${r} /sys/fs/cgroup/user.slice/memory.current "${used}\n")
expect("version 2, the group's own limit" ${r} 7680)

# Both mounted, version 2 at /sys/fs/cgroup/unified: the version 1 memory
# group holds the limit, and the version 2 one has none.
set(r ${WORK_DIR}/hybrid)
file(REMOVE_RECURSE ${r})
put(${r} /proc/self/mountinfo "${hybrid}")
put(${r} /proc/self/cgroup "4:memory:/ci\n0::/ci\n")
math(EXPR limit "4 * ${GiB}")
put(${r} /sys/fs/cgroup/memory/ci/memory.limit_in_bytes "${limit}\n")
put(${r} /sys/fs/cgroup/memory/ci/memory.usage_in_bytes "${used}\n")
put(${r} /sys/fs/cgroup/unified/ci/memory.max "max\n")
put(${r} /sys/fs/cgroup/unified/ci/memory.current "${used}\n")
expect("both versions, version 1's limit" ${r} 3072)

# No limit anywhere: nothing to say.
set(r ${WORK_DIR}/none)
file(REMOVE_RECURSE ${r})
put(${r} /proc/self/mountinfo "${v2_only}")
put(${r} /proc/self/cgroup "0::/\n")
put(${r} /sys/fs/cgroup/memory.current "${used}\n")
expect("no limit" ${r} "")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
