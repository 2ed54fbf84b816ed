/*
 * Puts a layer between SQLite and the default file system that stores a checksum in the last 8
 * bytes of database pages and tests it when they are read back. The database file and its
 * write-ahead log are wrapped; other files go straight to the default file system. Whether pages
 * carry checksums is learnt from the reserve byte in page 1, kept in the database's CheckedFile
 * and shared with the log through a pointer. Log pages change after SQLite has summed their frame,
 * so the frame checksum is computed again after the page is written.
 */
#include "data/cache_vfs.hpp"

#include <sqlite3.h>

#include <bit>
#include <cstring>
#include <new>

namespace orv::data {

namespace {

constexpr const char* kVfsName = "orvantis-cache";

// Write-ahead log layout: a 32-byte header, then frames of a 24-byte header
// and one page. Frame checksums chain from the header's through every frame.
constexpr sqlite3_int64 kWalHeaderSize = 32;
// Within the frame header the page number is at 0, the salts are at 8 and the two checksum words
// at 16, all stored big-endian.
constexpr sqlite3_int64 kFrameHeaderSize = 24;
constexpr unsigned char kDbMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                        'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
// The byte of SQLite's database header that holds the number of bytes reserved at the end of each
// page.
constexpr int kReserveOffset = 20;

// Reads little-endian on every machine, so a checksum stored on one byte order matches on the
// other. The memcpy allows an address that is not aligned.
std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

void store64(unsigned char* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void put_be32(unsigned char* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Four independent multiply-rotate lanes: fast, and every input bit reaches
// every output bit.
constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ULL;

// One mixing step. The unsigned arithmetic wraps on purpose, here and in the other hash steps.
std::uint64_t lane(std::uint64_t acc, std::uint64_t in) { return std::rotl(acc + in * kP2, 31) * kP1; }
std::uint64_t merge(std::uint64_t h, std::uint64_t v) { return (h ^ lane(0, v)) * kP1 + kP4; }

// Tells whole-page transfers from header or partial ones by size alone, a power of two from 512 to
// 65536: 4096 passes, a 100-byte header read or a 24-byte frame header does not.
bool page_sized(int n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

// Where a frame's page starts, for a page of n bytes.
bool wal_page_at(sqlite3_int64 at, int n) {
    // The first page starts at 32 + 24 = 56. With 4096-byte pages the next ones start at 4176 and
    // 8296, 4120 bytes apart.
    const sqlite3_int64 first = kWalHeaderSize + kFrameHeaderSize;
    return at >= first && (at - first) % (n + kFrameHeaderSize) == 0;
}

bool checksum_ok(const unsigned char* page, int n) {
    // The stored checksum is not part of what is summed: a 4096-byte page is hashed over 4088
    // bytes and compared with its last 8. The caller makes sure that n is a page size.
    return page_checksum(page, std::size_t(n - kPageChecksumBytes)) == load64(page + n - kPageChecksumBytes);
}

// SQLite's frame checksum: pairs of 32-bit words in the byte order the log's
// magic number names.
void wal_sum(bool big_endian, const unsigned char* p, int n, std::uint32_t& s0, std::uint32_t& s1) {
    // The two sums carry over from call to call, which is what chains the frames. From 0 and 0,
    // the words 1 and 2 give 1 and 3; the words 3 and 4 then give 7 and 14.
    for (int i = 0; i + 8 <= n; i += 8) {
        std::uint32_t x0 = big_endian ? be32(p + i) : load32(p + i);
        std::uint32_t x1 = big_endian ? be32(p + i + 4) : load32(p + i + 4);
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

// SQLite allocates the memory for this and hands it over as a sqlite3_file, so base has to stay
// the first member. The root file system's own file object lies behind it in the same block.
struct CheckedFile {
    sqlite3_file base;
    // Points into the same allocation at kSubOffset; it is closed through its methods, not freed.
    sqlite3_file* sub;
    // The database file whose header says whether pages carry checksums:
    // itself for a database, the database's for its log, none when unknown.
    CheckedFile* db;
    bool wal;
    // A log's own value stays at -1; the checks look at the one in its database's object.
    int reserve;  // database: reserved bytes per page, -1 until the header was seen
    // Log: the frame header written last, until its page follows.
    sqlite3_int64 pending_at;
    unsigned char pending[kFrameHeaderSize];
    // Log: the byte order of frame checksums under the header with these salts.
    bool order_known;
    bool big_endian_sums;
    unsigned char order_salts[8];
    // Owned by this file, grown on demand and freed in x_close. It holds one page at a time.
    unsigned char* scratch;
    int scratch_size;
};

// Rounds up to a multiple of 16 so that the root's object is aligned: a size of 120 would become
// 128.
constexpr std::size_t kSubOffset = (sizeof(CheckedFile) + 15) & ~std::size_t(15);

sqlite3_vfs* root_of(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
CheckedFile* checked_of(sqlite3_file* f) { return reinterpret_cast<CheckedFile*>(f); }
sqlite3_file* sub_of(sqlite3_file* f) { return checked_of(f)->sub; }

// False until page 1 has been seen, since the reserve is then -1, and false for a log whose
// database is not known.
bool verifying(const CheckedFile* f) { return f->db && f->db->reserve == kPageChecksumBytes; }

int fault(sqlite3_int64 at, bool wal) {
    sqlite3_log(SQLITE_IOERR_DATA, "bar cache: page checksum mismatch at offset %lld of the %s", at,
                wal ? "write-ahead log" : "database");
    return SQLITE_IOERR_DATA;
}

bool ensure_scratch(CheckedFile* f, int n) {
    if (f->scratch_size >= n) return true;
    // The old content is not carried over. After a failed allocation the pointer is null and the
    // size 0, so the next call simply tries again.
    delete[] f->scratch;
    f->scratch = new (std::nothrow) unsigned char[std::size_t(n)];
    f->scratch_size = f->scratch ? n : 0;
    return f->scratch != nullptr;
}

// One flipped bit in the reserve byte must not turn the checks off: our
// page 1 still matches its checksum with the reserve put back.
bool sealed_before_reserve_lost(CheckedFile* f, const unsigned char* data, int n) {
    if (!page_sized(n) || !ensure_scratch(f, n)) return false;
    std::memcpy(f->scratch, data, std::size_t(n));
    f->scratch[kReserveOffset] = kPageChecksumBytes;
    return checksum_ok(f->scratch, n);
}

// Page 1 names the reserve. Bar cache files reserve our 8 bytes or, made
// before checksums, none; anything else, or a reserve that changes under an
// open file, is damage.
bool note_first_page_read(CheckedFile* db, const unsigned char* data, int n) {
    // Data that does not start like a database is let through here; the checksum test or SQLite
    // itself judges it. A short read of the header is enough to learn the reserve, as long as it
    // goes past byte 20.
    if (n <= kReserveOffset || std::memcmp(data, kDbMagic, sizeof kDbMagic) != 0) return true;
    const int reserve = data[kReserveOffset];
    if (reserve != 0 && reserve != kPageChecksumBytes) return false;
    if (db->reserve >= 0 && db->reserve != reserve) return false;
    // A reserve of 0 is believed only if putting the 8 back does not make the checksum match. This
    // needs the full page; with a header-only read the test is skipped and happens when page 1 is
    // read whole.
    if (reserve == 0 && sealed_before_reserve_lost(db, data, n)) return false;
    db->reserve = reserve;
    return true;
}

void note_first_page_written(CheckedFile* db, const unsigned char* data, int n) {
    // What SQLite writes is taken as it is, with no comparison to the old value, so the reserve
    // may change here though not on a read.
    if (n > kReserveOffset && std::memcmp(data, kDbMagic, sizeof kDbMagic) == 0) db->reserve = data[kReserveOffset];
}

// A copy of the page with its checksum filled in; SQLite's own buffer is left alone.
const unsigned char* sealed_copy(CheckedFile* f, const unsigned char* data, int n) {
    if (!ensure_scratch(f, n)) return nullptr;
    std::memcpy(f->scratch, data, std::size_t(n - kPageChecksumBytes));
    store64(f->scratch + n - kPageChecksumBytes, page_checksum(data, std::size_t(n - kPageChecksumBytes)));
    return f->scratch;
}

// ---- database file

int db_read(CheckedFile* f, void* buf, int n, sqlite3_int64 at) {
    int rc = f->sub->pMethods->xRead(f->sub, buf, n, at);
    // A short read ends here too, so a new, still empty file is not taken for damage.
    if (rc != SQLITE_OK) return rc;
    const auto* data = static_cast<const unsigned char*>(buf);
    // Has to come before the checksum test: it sets the reserve that verifying() looks at, so page
    // 1 is itself tested on the first full read.
    if (at == 0 && !note_first_page_read(f, data, n)) return fault(at, false);
    if (page_sized(n) && at % n == 0 && verifying(f) && !checksum_ok(data, n)) return fault(at, false);
    return SQLITE_OK;
}

int db_write(CheckedFile* f, const void* buf, int n, sqlite3_int64 at) {
    const auto* data = static_cast<const unsigned char*>(buf);
    if (page_sized(n) && at % n == 0) {
        // Noted before sealing, so that a first page which brings in the reserve is already
        // written with its checksum.
        if (at == 0) note_first_page_written(f, data, n);
        if (verifying(f)) {
            data = sealed_copy(f, data, n);
            if (!data) return SQLITE_IOERR_NOMEM;
        }
    }
    return f->sub->pMethods->xWrite(f->sub, data, n, at);
}

// ---- write-ahead log

int wal_read(CheckedFile* f, void* buf, int n, sqlite3_int64 at) {
    int rc = f->sub->pMethods->xRead(f->sub, buf, n, at);
    if (rc != SQLITE_OK || !f->db || !page_sized(n) || !wal_page_at(at, n)) return rc;
    const auto* data = static_cast<const unsigned char*>(buf);
    // The magic text may also occur as the content of some other page, so the frame header is read
    // to confirm page number 1 before the reserve is taken from it.
    if (std::memcmp(data, kDbMagic, sizeof kDbMagic) == 0) {
        unsigned char head[4];
        if (f->sub->pMethods->xRead(f->sub, head, 4, at - kFrameHeaderSize) == SQLITE_OK && be32(head) == 1 &&
            !note_first_page_read(f->db, data, n))
            return fault(at, true);
    }
    if (verifying(f) && !checksum_ok(data, n)) return fault(at, true);
    return SQLITE_OK;
}

// The byte order of the frame checksums, from the log header whose salts the
// frame carries.
int frame_sum_order(CheckedFile* f, const unsigned char* salts, bool& big_endian) {
    // The salts change when SQLite starts the log anew, so the remembered byte order is good only
    // while they match; otherwise the log header is read again.
    if (!f->order_known || std::memcmp(f->order_salts, salts, 8) != 0) {
        unsigned char header[kWalHeaderSize];
        int rc = f->sub->pMethods->xRead(f->sub, header, int(kWalHeaderSize), 0);
        if (rc != SQLITE_OK) return rc;
        const std::uint32_t magic = be32(header);
        // The lowest bit of the magic number names the byte order, so it is masked out of the
        // comparison. If the header does not belong to this frame the write fails, rather than
        // storing a sum in a guessed order.
        if ((magic & ~1u) != 0x377f0682u || std::memcmp(header + 16, salts, 8) != 0) return SQLITE_IOERR_WRITE;
        f->order_known = true;
        f->big_endian_sums = magic & 1;
        std::memcpy(f->order_salts, salts, 8);
    }
    big_endian = f->big_endian_sums;
    return SQLITE_OK;
}

// SQLite summed the frame before the page reached us, so over the page
// without its checksum; a log recovered after a crash would end at that
// frame. Sum it again over the page as written, chained from the previous
// frame as it is in the file.
int reseal_frame(CheckedFile* f, const unsigned char* header, const unsigned char* page, int n,
                 sqlite3_int64 header_at) {
    bool big_endian = false;
    int rc = frame_sum_order(f, header + 8, big_endian);
    if (rc != SQLITE_OK) return rc;
    // The first frame, at 32, chains from the log header's own sums at 24. Later ones use the sums
    // in the previous frame's header: with 4096-byte pages the frame at 4152 reads them at 4152 -
    // 4120 + 16 = 48.
    const sqlite3_int64 prev_at =
        header_at == kWalHeaderSize ? kWalHeaderSize - 8 : header_at - (n + kFrameHeaderSize) + 16;
    unsigned char sums[8];
    rc = f->sub->pMethods->xRead(f->sub, sums, 8, prev_at);
    // A short read means that the previous sums are not in the file. It is turned into a write
    // error because the caller is carrying out a write.
    if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
    std::uint32_t s0 = be32(sums), s1 = be32(sums + 4);
    // SQLite's frame sum covers the first 8 bytes of the frame header and the page; the salts and
    // the sums themselves are left out.
    wal_sum(big_endian, header, 8, s0, s1);
    wal_sum(big_endian, page, n, s0, s1);
    put_be32(sums, s0);
    put_be32(sums + 4, s1);
    // Replaces just the two checksum words; the rest of the header stays as SQLite wrote it.
    return f->sub->pMethods->xWrite(f->sub, sums, 8, header_at + 16);
}

int wal_write(CheckedFile* f, const void* buf, int n, sqlite3_int64 at) {
    const auto* data = static_cast<const unsigned char*>(buf);
    // The log's own header is 32 bytes at offset 0 and does not match. A frame header is written
    // at once and also kept, because its sums can be corrected only when the page is known.
    if (n == kFrameHeaderSize && at >= kWalHeaderSize) {
        f->pending_at = at;
        std::memcpy(f->pending, data, std::size_t(kFrameHeaderSize));
        return f->sub->pMethods->xWrite(f->sub, data, n, at);
    }
    const bool frame_page = f->db && page_sized(n) && wal_page_at(at, n);
    // The page must directly follow its header: a header at 32 pairs with a page at 56.
    const bool after_header = frame_page && f->pending_at == at - kFrameHeaderSize;
    // Cleared on every write that is not a frame header, so a header is paired with the very next
    // write or not at all.
    f->pending_at = -1;
    if (!frame_page) return f->sub->pMethods->xWrite(f->sub, data, n, at);
    // For a new database page 1 may reach the log before the database file, so the reserve is
    // learnt here, before verifying() is asked.
    if (after_header && be32(f->pending) == 1) note_first_page_written(f->db, data, n);
    if (!verifying(f)) return f->sub->pMethods->xWrite(f->sub, data, n, at);
    const unsigned char* page = sealed_copy(f, data, n);
    if (!page) return SQLITE_IOERR_NOMEM;
    int rc = f->sub->pMethods->xWrite(f->sub, page, n, at);
    if (rc != SQLITE_OK) return rc;
    // A page written again in place, without its header, belongs to a
    // transaction whose frames SQLite sums again from the file before it commits.
    if (!after_header) return SQLITE_OK;
    return reseal_frame(f, f->pending, page, n, at - kFrameHeaderSize);
}

// ---- file methods

int x_close(sqlite3_file* file) {
    CheckedFile* f = checked_of(file);
    // The root leaves its methods null when its open failed with nothing to close. The scratch
    // buffer is freed in both cases.
    int rc = f->sub->pMethods ? f->sub->pMethods->xClose(f->sub) : SQLITE_OK;
    delete[] f->scratch;
    f->scratch = nullptr;
    f->scratch_size = 0;
    return rc;
}

int x_read(sqlite3_file* file, void* buf, int n, sqlite3_int64 at) {
    CheckedFile* f = checked_of(file);
    return f->wal ? wal_read(f, buf, n, at) : db_read(f, buf, n, at);
}

int x_write(sqlite3_file* file, const void* buf, int n, sqlite3_int64 at) {
    CheckedFile* f = checked_of(file);
    return f->wal ? wal_write(f, buf, n, at) : db_write(f, buf, n, at);
}

int x_truncate(sqlite3_file* file, sqlite3_int64 size) {
    // The remembered header may lie in the part that is cut off, so it must not be paired with a
    // later page.
    checked_of(file)->pending_at = -1;
    return sub_of(file)->pMethods->xTruncate(sub_of(file), size);
}

// From here to x_shm_unmap calls go unchanged to the root's file: locks, shared memory and sizes
// need no knowledge of the checksums.
int x_sync(sqlite3_file* file, int flags) { return sub_of(file)->pMethods->xSync(sub_of(file), flags); }
int x_file_size(sqlite3_file* file, sqlite3_int64* size) {
    return sub_of(file)->pMethods->xFileSize(sub_of(file), size);
}
int x_lock(sqlite3_file* file, int level) { return sub_of(file)->pMethods->xLock(sub_of(file), level); }
int x_unlock(sqlite3_file* file, int level) { return sub_of(file)->pMethods->xUnlock(sub_of(file), level); }
int x_check_reserved_lock(sqlite3_file* file, int* out) {
    return sub_of(file)->pMethods->xCheckReservedLock(sub_of(file), out);
}
int x_file_control(sqlite3_file* file, int op, void* arg) {
    return sub_of(file)->pMethods->xFileControl(sub_of(file), op, arg);
}
int x_sector_size(sqlite3_file* file) { return sub_of(file)->pMethods->xSectorSize(sub_of(file)); }
int x_device_characteristics(sqlite3_file* file) {
    return sub_of(file)->pMethods->xDeviceCharacteristics(sub_of(file));
}
int x_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return sub_of(file)->pMethods->xShmMap(sub_of(file), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
    return sub_of(file)->pMethods->xShmLock(sub_of(file), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* file) { sub_of(file)->pMethods->xShmBarrier(sub_of(file)); }
int x_shm_unmap(sqlite3_file* file, int delete_flag) {
    return sub_of(file)->pMethods->xShmUnmap(sub_of(file), delete_flag);
}

// Version 2: no memory-mapped reads, which would pass by the checks.
const sqlite3_io_methods kMethods = {
    2,
    x_close,
    x_read,
    x_write,
    x_truncate,
    x_sync,
    x_file_size,
    x_lock,
    x_unlock,
    x_check_reserved_lock,
    x_file_control,
    x_sector_size,
    x_device_characteristics,
    x_shm_map,
    x_shm_lock,
    x_shm_barrier,
    x_shm_unmap,
    nullptr,
    nullptr,
};

// ---- file system

int x_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* root = root_of(vfs);
    // Other files, such as rollback journals and temporary files, are opened by the root directly
    // in SQLite's memory. They get the root's methods, so none of the code above sees them.
    if ((flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) == 0) return root->xOpen(root, name, file, flags, out_flags);
    CheckedFile* f = checked_of(file);
    // SQLite's memory is not to be relied on as zeroed. Clearing it gives a null scratch buffer
    // and no known byte order; the fields whose empty value is -1 are set below.
    std::memset(static_cast<void*>(f), 0, sizeof *f);
    f->sub = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kSubOffset);
    f->reserve = -1;
    f->pending_at = -1;
    f->wal = (flags & SQLITE_OPEN_WAL) != 0;
    int rc = root->xOpen(root, name, f->sub, flags, out_flags);
    if (rc != SQLITE_OK) {
        // A file the root opened half-way is still closed through us.
        file->pMethods = f->sub->pMethods ? &kMethods : nullptr;
        return rc;
    }
    if (f->wal) {
        sqlite3_file* db = sqlite3_database_file_object(name);
        // The cast is valid only for an object of this layer, which the methods pointer proves.
        // With any other database the log is passed through unchecked.
        f->db = db && db->pMethods == &kMethods ? checked_of(db) : nullptr;
    } else {
        f->db = f;
    }
    file->pMethods = &kMethods;
    return SQLITE_OK;
}

int x_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
    return root_of(vfs)->xDelete(root_of(vfs), name, sync_dir);
}
int x_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return root_of(vfs)->xAccess(root_of(vfs), name, flags, out);
}
int x_full_pathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    return root_of(vfs)->xFullPathname(root_of(vfs), name, n, out);
}
void* x_dl_open(sqlite3_vfs* vfs, const char* name) { return root_of(vfs)->xDlOpen(root_of(vfs), name); }
void x_dl_error(sqlite3_vfs* vfs, int n, char* out) { root_of(vfs)->xDlError(root_of(vfs), n, out); }
void (*x_dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return root_of(vfs)->xDlSym(root_of(vfs), handle, symbol);
}
void x_dl_close(sqlite3_vfs* vfs, void* handle) { root_of(vfs)->xDlClose(root_of(vfs), handle); }
int x_randomness(sqlite3_vfs* vfs, int n, char* out) { return root_of(vfs)->xRandomness(root_of(vfs), n, out); }
int x_sleep(sqlite3_vfs* vfs, int us) { return root_of(vfs)->xSleep(root_of(vfs), us); }
int x_current_time(sqlite3_vfs* vfs, double* out) { return root_of(vfs)->xCurrentTime(root_of(vfs), out); }
int x_get_last_error(sqlite3_vfs* vfs, int n, char* out) { return root_of(vfs)->xGetLastError(root_of(vfs), n, out); }
int x_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return root_of(vfs)->xCurrentTimeInt64(root_of(vfs), out);
}

sqlite3_vfs* register_vfs() {
    // Static because SQLite keeps the pointer after registration.
    static sqlite3_vfs vfs;
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    if (!root) return nullptr;
    // Version 2 covers the 64-bit time call; the system call methods of version 3 are not offered.
    vfs.iVersion = 2;
    // Makes SQLite allocate room for the wrapper and the root's file object behind it.
    vfs.szOsFile = int(kSubOffset) + root->szOsFile;
    vfs.mxPathname = root->mxPathname;
    vfs.zName = kVfsName;
    vfs.pAppData = root;
    vfs.xOpen = x_open;
    vfs.xDelete = x_delete;
    vfs.xAccess = x_access;
    vfs.xFullPathname = x_full_pathname;
    vfs.xDlOpen = x_dl_open;
    vfs.xDlError = x_dl_error;
    vfs.xDlSym = x_dl_sym;
    vfs.xDlClose = x_dl_close;
    vfs.xRandomness = x_randomness;
    vfs.xSleep = x_sleep;
    vfs.xCurrentTime = x_current_time;
    vfs.xGetLastError = x_get_last_error;
    vfs.xCurrentTimeInt64 = x_current_time_int64;
    // The 0 keeps the present default file system, so only connections that ask for this one by
    // name get the checks.
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return nullptr;
    return &vfs;
}

}  // namespace

// The result is stored in files, so changing a constant or a step here would make existing pages
// fail their check. For a 4096-byte page n is 4088: 127 rounds of 32 bytes take 4064, and the
// remaining 24 go through three 8-byte steps. The shorter tails serve other lengths.
std::uint64_t page_checksum(const unsigned char* p, std::size_t n) {
    const unsigned char* const end = p + n;
    std::uint64_t h;
    if (n >= 32) {
        std::uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
        for (; end - p >= 32; p += 32) {
            v1 = lane(v1, load64(p));
            v2 = lane(v2, load64(p + 8));
            v3 = lane(v3, load64(p + 16));
            v4 = lane(v4, load64(p + 24));
        }
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        h = merge(merge(merge(merge(h, v1), v2), v3), v4);
    } else {
        h = kP5;
    }
    h += n;
    for (; end - p >= 8; p += 8) h = std::rotl(h ^ lane(0, load64(p)), 27) * kP1 + kP4;
    if (end - p >= 4) {
        h = std::rotl(h ^ std::uint64_t(load32(p)) * kP1, 23) * kP2 + kP3;
        p += 4;
    }
    for (; p < end; ++p) h = std::rotl(h ^ *p * kP5, 11) * kP1;
    // Final mixing, so that the last bytes read also spread over the whole result.
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

const char* cache_vfs_name() {
    // Registered on the first call and once only; the initialisation of a local static is
    // thread-safe in C++. A failure is remembered too and is not tried again.
    static sqlite3_vfs* vfs = register_vfs();
    return vfs ? vfs->zName : kVfsName;  // unregistered: opening fails with "no such vfs"
}

}  // namespace orv::data
