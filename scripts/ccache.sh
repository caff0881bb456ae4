# Sourced (not run) by the scripts that build: afterwards "${compiler_launcher[@]}" is the cmake
# option that compiles through ccache, or nothing where ccache is not installed. The sloppiness
# lets ccache keep the objects built with the precompiled headers.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
compiler_launcher=()
if command -v ccache >/dev/null 2>&1; then compiler_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
