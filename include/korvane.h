/*
 * korvane.h - programme-associated data (PAD) decoder for DAB audio services.
 *
 * The host hands the library one MPEG Audio Layer II frame at a time through
 * audio_gethering_pad(), or one DAB+ access unit through
 * korvane_feed_aac_access_unit() (or a PAD it found itself through
 * korvane_feed_pad()). The library finds the PAD at the end of the frame or
 * first in the access unit, assembles dynamic labels and MOT slideshow
 * objects, and reports them through two callbacks: event 400 (RESPONSE_DLS)
 * for a new label, event 402 (RESPONSE_MOT_OBJECT) for a new JPEG image.
 *
 * The functions of the first sections work on one process-wide decoder, the
 * default decoder, unlocked: the host makes one call at a time. Callbacks run
 * synchronously inside audio_gethering_pad() (and the feed functions).
 * Hosts that decode several services at once make one korvane_decoder each
 * (the section "Decoders with their own state").
 *
 * Every exported object below has a fixed layout; where the host reads by byte
 * position the position is given and pinned by static assertions at the end of
 * this file (they hold on 32-bit and 64-bit targets alike).
 */
#ifndef KORVANE_H
#define KORVANE_H

#include <stddef.h>
#include <stdint.h>

#define KORVANE_VERSION_MAJOR 4
#define KORVANE_VERSION_MINOR 0
#define KORVANE_VERSION_PATCH 0
#define KORVANE_VERSION_STRING "4.0.0"
#define KORVANE_RELEASE_DATE "2011.11.14"

#if defined(KORVANE_BUILDING_LIBRARY) && (defined(__GNUC__) || defined(__clang__))
#define KORVANE_API __attribute__((visibility("default")))
#else
#define KORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Shared types                                                             */
/* ------------------------------------------------------------------------ */

/* Host callback: (event, 0, arg, length, bytes). The result is not used.
 *   RESPONSE_DLS:        (400, 0, character set, label length, dls_buf)
 *   RESPONSE_MOT_OBJECT: (402, 0, 0, body length, body) */
typedef int (*response_callback_t)(int event, int arg1, int arg2, int length, uint8_t *data);

enum {
    RESPONSE_DLS = 400,       /* a new dynamic label in dls_buf */
    RESPONSE_MOT_OBJECT = 402 /* a new slideshow image */
};

/* Which piece of a data group length indicator an X-PAD field carries. */
enum {
    DGLI_WHOLE = 0, /* the whole field, 4 bytes for a length indicator */
    DGLI_HEAD = 1,  /* short X-PAD with contents indicator: indicator bytes 0-2 */
    DGLI_TAIL = 2   /* short X-PAD continuation: indicator byte 3 first */
};

/* ------------------------------------------------------------------------ */
/* Audio frame header and rate tables                                       */
/* ------------------------------------------------------------------------ */

/* The three header fields the decoder reads (bytes 1 and 2 of a frame). */
typedef struct audio_header_t {
    int32_t id;             /* ID bit: 1 ISO/IEC 11172-3, 0 low sampling frequency */
    uint8_t bitrate_index;  /* 0 to 15 */
    int32_t sampling_index; /* 0 to 3 */
} audio_header_t;

/* Bit rate of a frame in kbit/s from header bytes 1 and 2: 32-384 at 48 kHz,
 * 8-160 at 24 kHz, 0 for free format, 1 for the forbidden index, 0xFFFF for
 * any other sampling rate. Stateless; may be called at any time. */
KORVANE_API int32_t audio_get_frame_bitrate(const uint8_t *frame);

/* ------------------------------------------------------------------------ */
/* PAD extractor                                                            */
/* ------------------------------------------------------------------------ */

/* One X-PAD contents indicator with its data subfield (56 bytes). */
typedef struct xpad_ci_t {
    uint8_t length_indicator; /*  0: CI bits 7-5 */
    uint8_t reserved[3];      /*  1: not written */
    uint32_t app_type;        /*  4: CI bits 4-0; 0 for the end marker or no CI */
    uint8_t subfield[48];     /*  8: data subfield in X-PAD order, zero-filled */
} xpad_ci_t;

/* The host's view of the frame handed in last (252 bytes, little-endian).
 * Cleared at the start of every audio_gethering_pad() call.
 * Short X-PAD reuses record 0: with CI, byte 12 is the CI byte and 13-15 the
 * data; without CI, bytes 13-16 hold the four data bytes. */
typedef struct audio_property_t {
    int32_t sampling_rate;  /*   0: kHz, 48 or 24 */
    int32_t bitrate;        /*   4: kbit/s */
    int32_t frame_length;   /*   8: frame length L in bytes */
    xpad_ci_t ci[4];        /*  12: record j at 12 + 56 * j */
    int32_t scf_crc_length; /* 236: ScF-CRC length S, 2 or 4 */
    int32_t fpad_type;      /* 240: F-PAD type, 0 to 3 */
    int32_t xpad_indicator; /* 244: 0 none, 1 short, 2 variable, 3 reserved */
    int32_t ci_flag;        /* 248: 1 when the X-PAD begins with contents indicators */
} audio_property_t;

/* The default decoder's view of the frame handed in last. */
KORVANE_API extern audio_property_t audio_property;
/* The PAD callback (event 400) audio_pad_init registered, or null. */
KORVANE_API extern response_callback_t pad_response_callback_func;

/* Prints the banner, resets the label and data group decoders and registers
 * the PAD callback (may be null). May be called again at any time. */
KORVANE_API void audio_pad_init(response_callback_t callback);
/* Decodes the PAD of one whole frame; the caller makes L bytes readable. */
KORVANE_API void audio_gethering_pad(const uint8_t *frame);
/* Releases the data group under way and withdraws the PAD callback. */
KORVANE_API void audio_pad_exit(void);

/* ------------------------------------------------------------------------ */
/* Checksums                                                                */
/* ------------------------------------------------------------------------ */

/* CRC-16 of EN 300 401: polynomial 0x1021, preset all ones, inverted result.
 * Lengths of the _calc functions are in bits (at most 65,535). */
KORVANE_API extern const uint16_t crc16_table[256];
/* CRC of the first length_bits bits of data. */
KORVANE_API unsigned int crc_16_calc(const uint8_t *data, uint16_t length_bits);
/* Continues a CRC-16 (0 starts afresh) over count whole bytes. */
KORVANE_API unsigned int crc_16_step(unsigned int crc, const uint8_t *data, uint16_t count);

/* Reflected CRC-16 (0x8408, least significant bit first). */
KORVANE_API extern const uint16_t crc_16_l_table[256];
/* CRC of the first length_bits bits of data. */
KORVANE_API unsigned int crc_16_l_calc(const uint8_t *data, uint16_t length_bits);
/* Continues a reflected CRC-16 (0 starts afresh) over count whole bytes. */
KORVANE_API unsigned int crc_16_l_step(unsigned int crc, const uint8_t *data, uint32_t count);

/* 30-bit CRC (0x2030B9C7); the step function counts bits. */
KORVANE_API extern const uint32_t crc30_table[256];
/* CRC of the first length_bits bits of data. */
KORVANE_API unsigned int crc_30_calc(const uint8_t *data, uint16_t length_bits);
/* Continues a 30-bit CRC (0 starts afresh) over length_bits bits. */
KORVANE_API unsigned int crc_30_step(unsigned int crc, const uint8_t *data, uint16_t length_bits);

/* 32-bit CRC (0x04C11DB7) from a given register, neither inverted at the
 * start nor at the end; pass a previous result to continue. */
KORVANE_API extern const uint32_t crc32_table[256];
/* CRC of the first length_bits bits of data, from register init. */
KORVANE_API unsigned int crc_32_calc(const uint8_t *data, uint16_t length_bits, uint32_t init);

/* ------------------------------------------------------------------------ */
/* Dynamic label                                                            */
/* ------------------------------------------------------------------------ */

/* A decoded dynamic label segment. */
typedef struct dls_segment_t {
    uint8_t toggle;         /* toggle bit T */
    int32_t first_last;     /* 2 first, 0 intermediate, 1 last, 3 only */
    int32_t command_flag;   /* C bit: 1 for a command segment */
    uint8_t length_code;    /* characters - 1, or the command */
    uint8_t charset_segnum; /* character set (first/only) or segment number */
    uint8_t seg_data[16];   /* character bytes */
} dls_segment_t;

/* The label being assembled. */
typedef struct dls_label_t {
    int32_t charset;      /* from the first (or only) segment */
    int32_t label_length; /* bytes assembled so far */
    int32_t next_segment; /* number the next intermediate or last segment carries */
    uint8_t label[129];   /* label bytes */
} dls_label_t;

/* The label delivered last, zero-padded; a label is at most 129 bytes. */
KORVANE_API extern uint8_t dls_buf[130];

/* ------------------------------------------------------------------------ */
/* X-PAD data groups                                                        */
/* ------------------------------------------------------------------------ */

/* The data group length indicator received last. */
typedef struct dgli_t {
    uint8_t rfa;           /* two reserved bits */
    uint16_t group_length; /* announced data group length, 0 to 16,383 */
    uint16_t crc_field;    /* CRC received with the indicator */
} dgli_t;

/* The data group under way. While dg_size is not 0, dg_buffer holds dg_size
 * bytes of which the first dg_offset are filled. */
typedef struct xpad_dg_t {
    int32_t dg_size;    /* announced length; 0: none under way */
    int32_t dg_offset;  /* bytes collected so far */
    uint8_t *dg_buffer; /* heap buffer of dg_size bytes, or null */
} xpad_dg_t;

/* ------------------------------------------------------------------------ */
/* MSC data group parser                                                    */
/* ------------------------------------------------------------------------ */

typedef struct dg_header_t {
    int32_t extension_flag;
    int32_t crc_flag;
    int32_t segment_flag;
    int32_t user_access_flag;
    int32_t type; /* data group type, 0 to 15 */
    uint8_t continuity_index;
    uint8_t repetition_index;
    uint16_t extension_field; /* written only when extension_flag is 1 */
} dg_header_t;

/* Session header and user access field together. */
typedef struct dg_session_t {
    int32_t last_flag;       /* 1 for the last segment of a series */
    uint16_t segment_number; /* 0 to 32,767 */
    uint8_t rfa;             /* user access field Rfa, 0 to 7 */
    int32_t transport_id_flag;
    uint8_t length_indicator;     /* bytes of the user access field after its first */
    uint16_t transport_id;        /* written only with the flag and length >= 2 */
    uint8_t end_user_address[16]; /* at most 15 bytes written */
} dg_session_t;

typedef struct dg_info_t {
    dg_header_t header;
    dg_session_t session;
} dg_info_t;

/* Parses a data group header (EN 300 401, 5.3.3.1) from data, which holds at
 * least 4 readable bytes, into out. */
KORVANE_API void dg_get_dgh_info(const uint8_t *data, dg_header_t *out);
/* Bytes of that header: 4 with the extension field, else 2. */
KORVANE_API int dg_get_dgh_size(const dg_header_t *header);
/* Parses a session header's last flag and segment number (2 bytes at data,
 * 5.3.3.2) into out; the other fields of out are left as they were. */
KORVANE_API void dg_get_session_info(const uint8_t *data, dg_session_t *out);
/* Parses a user access field (up to 16 bytes at data, 5.3.3.3) into out:
 * Rfa, transport id flag and id, length indicator, end user address. */
KORVANE_API void dg_get_userfield(const uint8_t *data, dg_session_t *out);
/* Bytes of that user access field: length_indicator + 1. */
KORVANE_API int dg_get_userfield_size(const dg_session_t *session);
/* Checks the CRC of one complete data group of length bytes, parses its
 * headers and hands its data field to mot_decoder(). */
KORVANE_API void dg_decoder(const uint8_t *data, int length);

/* ------------------------------------------------------------------------ */
/* List containers                                                          */
/* ------------------------------------------------------------------------ */

enum { ORDER_ASCENDING = 0x0001, ORDER_DESCENDING = 0x0002, INSERT_BEFORE_EQUAL = 0x1000, INSERT_AFTER_EQUAL = 0x2000 };

/* Link at the start of every node of an ordered list. */
typedef struct ordered_node_t {
    struct ordered_node_t *next; /* null for the last node */
    struct ordered_node_t *prev; /* null for the first node */
    uint32_t key;                /* sort key */
} ordered_node_t;

/* Head of an intrusive doubly linked list kept in key order. */
typedef struct ordered_list_t {
    ordered_node_t *first;
    ordered_node_t *last;
    uint32_t count;
    uint32_t mode; /* direction OR tie placement */
} ordered_list_t;

/* Link and head of the singly linked list: the leading fields of the above. */
typedef struct list_node_t {
    struct list_node_t *next;
} list_node_t;

typedef struct list_t {
    list_node_t *first;
    list_node_t *last;
    uint32_t count;
} list_t;

/* Non-zero for a match. */
typedef int (*list_predicate_t)(void *node, void *user_data);

/* The lists never allocate: nodes are the caller's records, each beginning
 * with its link, and stay the caller's. Functions returning a head return
 * the head they were given. An ordered list is sorted by key in the
 * direction of its mode; ties go before or after equal keys by its mode. */

/* Empties head and sets its mode to direction | tie. */
KORVANE_API ordered_list_t *ordered_list_init(ordered_list_t *head, uint32_t direction, uint32_t tie);
/* Links node with key at its place in key order; a list without a valid
 * mode takes only a first node (the count shows whether node was linked). */
KORVANE_API ordered_list_t *ordered_list_push(ordered_list_t *head, ordered_node_t *node, uint32_t key);
/* Links node just before pos (a node of head), whatever the keys. */
KORVANE_API ordered_list_t *ordered_list_push_before(ordered_list_t *head, ordered_node_t *node, ordered_node_t *pos);
/* Links node just after pos (a node of head), whatever the keys. */
KORVANE_API ordered_list_t *ordered_list_push_after(ordered_list_t *head, ordered_node_t *node, ordered_node_t *pos);
/* Unlinks and returns the first node; null for an empty list. */
KORVANE_API ordered_node_t *ordered_list_pop_front(ordered_list_t *head);
/* Unlinks and returns the last node; null for an empty list. */
KORVANE_API ordered_node_t *ordered_list_pop_back(ordered_list_t *head);
/* Unlinks node, which must be a node of head. */
KORVANE_API ordered_list_t *ordered_list_pop_item(ordered_list_t *head, ordered_node_t *node);
/* The node before node; null for the first. */
KORVANE_API ordered_node_t *ordered_list_peek_prev(ordered_list_t *head, ordered_node_t *node);
/* Moves all of giving's nodes behind receiving's last, keys unchecked; giving ends empty. */
KORVANE_API void ordered_list_append(ordered_list_t *receiving, ordered_list_t *giving);
/* Exchanges the two heads, modes included. */
KORVANE_API void ordered_list_swap(ordered_list_t *a, ordered_list_t *b);
/* Moves giving's nodes into receiving in key order (both of one valid mode;
 * otherwise nothing moves, unless receiving is empty); giving ends empty. */
KORVANE_API void ordered_list_merge(ordered_list_t *receiving, ordered_list_t *giving);
/* Moves node (a node of a) and all after it into b, which must be empty; b
 * keeps its mode. Returns a. */
KORVANE_API ordered_list_t *ordered_list_split(ordered_list_t *a, ordered_node_t *node, ordered_list_t *b);
/* Number of nodes. */
KORVANE_API uint32_t ordered_list_size(ordered_list_t *head);
/* First node, or null. */
KORVANE_API ordered_node_t *ordered_list_peek_front(ordered_list_t *head);
/* Last node, or null. */
KORVANE_API ordered_node_t *ordered_list_peek_back(ordered_list_t *head);
/* The node after node; null for the last. */
KORVANE_API ordered_node_t *ordered_list_peek_next(ordered_list_t *head, ordered_node_t *node);
/* First node, from the front, for which predicate(node, user_data) is non-zero; or null. */
KORVANE_API ordered_node_t *ordered_list_linear_search(ordered_list_t *head, list_predicate_t predicate,
                                                       void *user_data);

/* Empties head. */
KORVANE_API list_t *list_init(list_t *head);
/* Links node in front of the first node. */
KORVANE_API list_t *list_push_front(list_t *head, list_node_t *node);
/* Links node behind the last node. */
KORVANE_API list_t *list_push_back(list_t *head, list_node_t *node);
/* Unlinks and returns the first node; null for an empty list. */
KORVANE_API list_node_t *list_pop_front(list_t *head);
/* Unlinks and returns the last node (walks from the front); null for an empty list. */
KORVANE_API list_node_t *list_pop_back(list_t *head);
/* The node before node (walks from the front); null for the first, or when node is not linked. */
KORVANE_API list_node_t *list_peek_prev(list_t *head, list_node_t *node);
/* Links node just before pos, a node of head. */
KORVANE_API list_t *list_push_before(list_t *head, list_node_t *node, list_node_t *pos);
/* Links node just after pos, a node of head. */
KORVANE_API list_t *list_push_after(list_t *head, list_node_t *node, list_node_t *pos);
/* Unlinks node, which must be a node of head. */
KORVANE_API list_t *list_pop_item(list_t *head, list_node_t *node);
/* Moves all of b's nodes behind a's last; b ends empty. Returns a. */
KORVANE_API list_t *list_merge(list_t *a, list_t *b);
/* Moves node (a node of a) and all after it into b, which must be empty. Returns a. */
KORVANE_API list_t *list_split(list_t *a, list_node_t *node, list_t *b);
/* Number of nodes. */
KORVANE_API uint32_t list_size(list_t *head);
/* First node, or null. */
KORVANE_API list_node_t *list_peek_front(list_t *head);
/* Last node, or null. */
KORVANE_API list_node_t *list_peek_back(list_t *head);
/* The node after node; null for the last. */
KORVANE_API list_node_t *list_peek_next(list_t *head, list_node_t *node);
/* First node, from the front, for which predicate(node, user_data) is non-zero; or null. */
KORVANE_API list_node_t *list_linear_search(list_t *head, list_predicate_t predicate, void *user_data);

/* ------------------------------------------------------------------------ */
/* MOT segment store                                                        */
/* ------------------------------------------------------------------------ */

enum {
    MOT_SESSION_NEW = 0,       /* just created */
    MOT_SESSION_RECEIVING = 1, /* segments arriving, last not yet seen */
    MOT_SESSION_LAST_SEEN = 2, /* the segment flagged last is stored */
    MOT_SESSION_JOINED = 3     /* complete, joined and handed on */
};

/* The segments received for one transport id (a node of header_list or
 * body_list, keyed by transport id). */
typedef struct mot_session_t {
    ordered_node_t link; /* key: the transport id */
    uint16_t transport_id;
    int32_t state;           /* MOT_SESSION_* */
    ordered_list_t segments; /* mot_segment_t nodes keyed by segment number */
    uint32_t total_size;     /* sum of the segments' lengths */
} mot_session_t;

typedef struct mot_segment_t {
    ordered_node_t link; /* key: the segment number */
    uint8_t *data;       /* heap copy of the segment's bytes */
    uint16_t segment_number;
    uint16_t length;
} mot_segment_t;

KORVANE_API extern ordered_list_t header_list; /* MOT header segments (data group type 3) */
KORVANE_API extern ordered_list_t body_list;   /* MOT body segments (data group type 4) */

/* Empties head as a session or segment list: ascending keys, ties first. */
KORVANE_API ordered_list_t *mot_list_init(ordered_list_t *head);
/* First node whose key equals key (a session by transport id, or a segment
 * by number), or null. mot_search_element is the same function. */
KORVANE_API ordered_node_t *mot_search_session(ordered_list_t *list, uint16_t key);
KORVANE_API ordered_node_t *mot_search_element(ordered_list_t *list, uint16_t key);
/* Creates a session for transport_id in list (the library allocates and
 * owns it); returns its segments head, null if none could be made. */
KORVANE_API ordered_list_t *mot_insert_element(ordered_list_t *list, uint16_t transport_id);
/* Adds or replaces one segment (the library copies the bytes); returns the
 * segment list or the stored bytes, null when an identical one was present
 * or memory ran out. */
KORVANE_API void *mot_add_session(mot_session_t *session, uint16_t segment_number, const uint8_t *bytes,
                                  uint16_t length);
/* 1 when the session is in MOT_SESSION_LAST_SEEN and holds segments 0 to last. */
KORVANE_API int mot_check_session(mot_session_t *session);
/* Frees one segment of the transport id's session in list, if both exist. */
KORVANE_API void mot_delete_session(ordered_list_t *list, uint16_t transport_id, uint16_t segment_number);
/* Frees every segment of a session's segment list. */
KORVANE_API void mot_delete_all_session(ordered_list_t *segments);
/* Unlinks and frees the transport id's session in list with its segments. */
KORVANE_API void mot_remove_element(ordered_list_t *list, uint16_t transport_id);

/* ------------------------------------------------------------------------ */
/* MOT object table                                                         */
/* ------------------------------------------------------------------------ */

enum {
    MOT_CONTENT_JFIF = 1025,         /* ContentType 2, subtype 1 */
    MOT_CONTENT_HEADER_UPDATE = 2560 /* ContentType 5, subtype 0 */
};

typedef struct mot_header_core_t {
    uint32_t body_size;       /* 0: BodySize, 28 bits */
    uint16_t header_size;     /* 4: HeaderSize, 13 bits, the whole header */
    uint8_t content_type;     /* 6: 6 bits */
    uint16_t content_subtype; /* 8: 9 bits */
} mot_header_core_t;

/* A MOT time; every byte 0xFF (mjd 0xFFFFFFFF) means "now" or no time. */
typedef struct mot_time_t {
    uint32_t mjd;          /* 0: Modified Julian Date, 17 bits */
    uint8_t hours;         /* 4 */
    uint8_t minutes;       /* 5 */
    uint8_t seconds;       /* 6: long form only */
    uint16_t milliseconds; /* 8: long form only */
} mot_time_t;

/* One object slot of mot_object_mngr_list. Positions are those of the
 * 32-bit target (180 bytes); on 64-bit targets body is at 176,
 * body_length at 184 and a slot is 192 bytes. */
typedef struct mot_object_t {
    uint8_t delivered;                  /*   0: 255 once passed to the host */
    int32_t transport_id;               /*   4: -1 for a free slot */
    mot_header_core_t header_core;      /*   8: body_size 8, header_size 12,
                                                content_type 14, content_subtype 16 */
    uint8_t content_name[102];          /*  20: ContentName: charset byte, then the name */
    uint8_t time_param_id;              /* 122: ParamId of the last time parameter, 0 if none */
    mot_time_t time;                    /* 124: mjd 124, hours 128, minutes 129,
                                                seconds 130, milliseconds 132 */
    uint8_t version[4];                 /* 136: parameter 6 */
    uint8_t retransmission_distance[4]; /* 140: parameter 7 */
    uint8_t group_reference[6];         /* 144: parameter 8 (4 bytes, then 2 at 148) */
    uint8_t reserved_150[2];            /* 150: no value */
    uint8_t priority;                   /* 152: parameter 10 */
    uint8_t label[16];                  /* 153: parameter 11 without its charset byte */
    uint8_t *body;                      /* 172 (64-bit: 176): complete body, or null */
    uint32_t body_length;               /* 176 (64-bit: 184): bytes at body */
} mot_object_t;

/* The default decoder's ten object slots, taken round robin. */
KORVANE_API extern mot_object_t mot_object_mngr_list[10];
KORVANE_API extern uint8_t mngr_list_index; /* slot taken last for a new transport id */
/* The MOT callback (event 402) mot_decoder_init registered, or null. */
KORVANE_API extern response_callback_t mot_response_callback_func;

/* The slot holding transport_id, taken round robin if none does. */
KORVANE_API mot_object_t *mot_add_object_mngr_list(int transport_id);
/* (content_type << 9) | (content_subtype & 0x1FF) */
KORVANE_API int mot_get_content_type(const mot_header_core_t *core);
/* Frees every slot and empties header_list and body_list (releasing what a
 * previous run held) and registers the MOT callback (may be null). */
KORVANE_API void mot_decoder_init(response_callback_t callback);
/* Releases every slot with its body and sessions and withdraws the MOT callback. */
KORVANE_API void mot_decoder_exit(void);

/* ------------------------------------------------------------------------ */
/* MOT decoder                                                              */
/* ------------------------------------------------------------------------ */

/* Entry for the data field of a checked data group (segmentation header
 * first); info is the parsed data group, valid during the call. */
KORVANE_API void mot_decoder(const uint8_t *data_field, const dg_info_t *info);

/* ------------------------------------------------------------------------ */
/* Decoders with their own state                                            */
/* ------------------------------------------------------------------------ */

/* Everything above is one decoder, the default decoder, whose records are the
 * exported objects. A korvane_decoder is another one with all of its own
 * state: PAD extractor, label assembly and the label it delivered last, data
 * group assembly, MOT segment store and ten object slots. Two decoders share
 * nothing; each may run on its own thread (one thread at a time per decoder).
 * Events run synchronously inside the call that feeds the decoder; a decoder
 * must not be freed from inside one of its own events (a debug build
 * asserts). Every record handed to an event is valid during the call only. */
typedef struct korvane_decoder korvane_decoder;

/* A new dynamic label: its length or a byte differs from the label this
 * decoder delivered last (the rule of event 400). */
typedef struct korvane_label {
    size_t size;          /* sizeof(korvane_label) of the library; later members follow toggle */
    uint32_t charset;     /* character set as broadcast, 4 bits (EN 300 401, 7.4.5.2) */
    const uint8_t *bytes; /* the label as broadcast, not converted */
    size_t length;        /* bytes at bytes, 1 to 129 */
    uint32_t toggle;      /* toggle bit T of the label's segments, 0 or 1 */
} korvane_label;

/* Image format of a slide by its body's own signature, whatever the header
 * announces (korvane_slide.format). */
enum {
    KORVANE_FORMAT_UNKNOWN = 0,
    KORVANE_FORMAT_JPEG = 1, /* FF D8 FF */
    KORVANE_FORMAT_PNG = 2   /* 89 50 4E 47 0D 0A 1A 0A */
};

/* What a slide's TriggerTime or ExpireTime says (TS 101 499, 6.2.4, 6.2.5). */
enum {
    KORVANE_TIME_NONE = 0,   /* no such parameter: for a trigger, "hold, do not show yet" */
    KORVANE_TIME_NOW = 1,    /* validity flag 0 */
    KORVANE_TIME_AT = 2,     /* an absolute UTC time in the _ms member */
    KORVANE_TIME_INVALID = 3 /* too short, or an impossible time of day */
};

/* A complete slideshow image: a MOT object of ContentType 2 with subtype 1
 * (JFIF) or 3 (PNG), delivered once it is complete whatever its trigger
 * time (the host decides when to show it), and again when a header update
 * (ContentType 5, subtype 0, matched by ContentName) changes its trigger time
 * or category. Event 402 still reports only JFIF images triggered "now".
 * Lengths are 0 where a part is absent. Texts are UTF-8 as broadcast, cut at
 * a character boundary to their bound, bytes of no valid sequence replaced by
 * U+FFFD. */
typedef struct korvane_slide {
    size_t size;                   /* sizeof(korvane_slide) of the library; later members follow */
    uint32_t transport_id;         /* transport id of the object, 0 to 65,535 */
    uint32_t content_type;         /* ContentType, 6 bits (EN 301 234, 6.1) */
    uint32_t content_subtype;      /* ContentSubType, 9 bits, as announced */
    const uint8_t *body;           /* the object's body */
    size_t body_length;            /* bytes at body */
    const uint8_t *content_name;   /* ContentName characters as broadcast, no charset byte, at most 128 */
    size_t content_name_length;    /* bytes at content_name; 0 without ContentName */
    uint32_t content_name_charset; /* ContentName character set indicator, 4 bits */
    uint32_t format;               /* KORVANE_FORMAT_* by the body's signature */
    uint32_t trigger;              /* KORVANE_TIME_* of TriggerTime */
    uint32_t expire;               /* KORVANE_TIME_* of ExpireTime (its first value) */
    int64_t trigger_time_ms;       /* KORVANE_TIME_AT: Unix time in milliseconds (UTC) */
    int64_t expire_time_ms;        /* KORVANE_TIME_AT: Unix time in milliseconds (UTC) */
    uint32_t category_id;          /* CategoryID, with has_category */
    uint32_t slide_id;             /* SlideID, with has_category */
    const uint8_t *category_title; /* CategoryTitle, at most 128 bytes */
    size_t category_title_length;
    const uint8_t *click_through_url; /* ClickThroughURL, at most 512 bytes */
    size_t click_through_url_length;
    const uint8_t *alternative_location_url; /* AlternativeLocationURL, at most 512 bytes */
    size_t alternative_location_url_length;
    uint32_t has_category;              /* 1 when CategoryID/SlideID was sent (0/0: decategorised) */
    uint32_t content_name_charset_byte; /* 0 when the ContentName was taken without its
                                           character set byte (KORVANE_LOOSE_CONTINUATION) */
} korvane_slide;

/* One DL Plus tag placed on its label (TS 102 980, 7.3). */
typedef struct korvane_dlplus_tag {
    uint8_t content_type; /* 1-63 named in TS 102 980 table A.1, 64-127 reserved */
    uint8_t start;        /* first character of the label, from 0 */
    uint8_t length;       /* characters; 0 for a delete object (the object is now empty) */
    uint8_t byte_start;   /* the same span in the label's bytes */
    uint8_t byte_length;
    uint8_t reserved[3];
} korvane_dlplus_tag;

/* The tags of a DL Plus tags command for the label they belong to (the
 * label whose toggle bit equals the command's link bit). Markers count
 * characters in the label's character set: EBU Latin one byte, UCS-2 two
 * bytes, UTF-8 one code point (a byte of no valid sequence counts as one).
 * DUMMY tags are left out; a tag that points past the label is dropped. */
typedef struct korvane_dlplus {
    size_t size;           /* sizeof(korvane_dlplus) of the library */
    uint32_t item_toggle;  /* IT: changes at each new programme item */
    uint32_t item_running; /* IR: 1 while the item runs */
    uint32_t count;        /* tags in tags[], 0 to 4 */
    uint32_t dropped;      /* tags left out because they point past the label */
    korvane_dlplus_tag tags[4];
} korvane_dlplus;

/* What a decoder reports. size is sizeof(korvane_events) as the host knows
 * it: members beyond size are not read, so a host built against an older,
 * shorter record keeps working. A null member is not called. The library
 * keeps a copy; the host's record need not outlive the call. */
typedef struct korvane_events {
    size_t size;                                           /* sizeof(korvane_events) */
    void (*label)(void *user, const korvane_label *label); /* a new dynamic label */
    void (*slide)(void *user, const korvane_slide *slide); /* a new slideshow image */
    /* DL Plus tags, once per change of the tags or of the label they belong to;
     * label is that label (the same bytes as its label event). */
    void (*dlplus)(void *user, const korvane_label *label, const korvane_dlplus *tags);
    /* Clear display (DL command 0001): the label is to be removed; the next
     * label is reported even when it equals the one before. */
    void (*label_clear)(void *user);
} korvane_events;

/* A decoder in the state of audio_pad_init + mot_decoder_init, reporting to
 * events with user (events may be null: it decodes and reports nothing).
 * Null when memory runs out; nothing is then held. */
KORVANE_API korvane_decoder *korvane_decoder_new(const korvane_events *events, void *user);
/* Releases the decoder and all it holds; null is ignored. Not from inside
 * one of the decoder's own events. */
KORVANE_API void korvane_decoder_free(korvane_decoder *decoder);
/* Decodes the PAD of one MPEG Audio Layer II frame of which length bytes are
 * readable at frame. A length below 4, or below the frame length the header
 * gives, is refused like an unsupported header; nothing past length is read.
 * A null decoder, or a null frame, is ignored. */
KORVANE_API void korvane_decoder_feed_frame(korvane_decoder *decoder, const uint8_t *frame, size_t length);
/* What audio_pad_init + mot_decoder_init do for the default decoder (a
 * retune): drops everything under way and every slot. Null is ignored. */
KORVANE_API void korvane_decoder_reset(korvane_decoder *decoder);
/* The decoder's view of the frame fed last, the record audio_property is for
 * the default decoder; null for a null decoder. */
KORVANE_API const audio_property_t *korvane_decoder_property(const korvane_decoder *decoder);
/* Reads the MOT slideshow from X-PAD application type type and its
 * continuation type + 1 instead of 12 and 13, as FIG 0/13 may signal it for
 * a service (EN 300 401, 8.1.20; TS 101 756, table 16); 12 and 13 then carry
 * nothing this decoder reads. type is 4 to 30; 12 is the default. Returns 0,
 * or -1 for a null decoder or a type outside that range (nothing changes).
 * The default decoder always reads 12. */
KORVANE_API int korvane_decoder_set_slideshow_app_type(korvane_decoder *decoder, uint32_t type);
/* Registers events for the default decoder, in addition to callbacks 400
 * and 402; null withdraws them. */
KORVANE_API void korvane_set_events(const korvane_events *events, void *user);

/* Options of korvane_decoder_set_options; all off by default, and the
 * default decoder is always strict. */
enum {
    /* Tolerate encoders that do not follow EN 300 401 to the letter:
     * - a CI-less X-PAD field continues the last subfield even when frames
     *   without X-PAD came between (encoders that count only frames carrying
     *   X-PAD, e.g. X-PAD in every other AU);
     * - a data group length indicator split by a PAD encoder in short X-PAD
     *   (its first bytes under one contents indicator, then label segments,
     *   its last byte under a new indicator of type 1) is joined when the
     *   joined indicator passes its CRC;
     * - a ContentName whose first byte is no valid character set and Rfa
     *   byte (sets 0, 4, 15; Rfa 0) is taken as EBU Latin without one. */
    KORVANE_LOOSE_CONTINUATION = 0x1
};
/* Sets the decoder's options (KORVANE_LOOSE_CONTINUATION ...); unknown bits
 * are ignored. Takes effect from the next frame. Null is ignored. */
KORVANE_API void korvane_decoder_set_options(korvane_decoder *decoder, uint32_t flags);

/* ------------------------------------------------------------------------ */
/* PAD from any codec: DAB+ access units                                    */
/* ------------------------------------------------------------------------ */

/* The PAD of one audio frame or access unit as it is carried (EN 300 401,
 * 7.4): the X-PAD bytes in broadcast order, i.e. reversed (X-PAD byte k at
 * pad[length - 3 - k]), then the two F-PAD bytes last. length is 2 (F-PAD
 * only) to 257; the X-PAD is then exactly length - 2 bytes long and nothing
 * outside pad[0] to pad[length - 1] is read. From here on everything is
 * what audio_gethering_pad() does after finding a frame's PAD: short and
 * variable X-PAD, CI lists, the CI-less continuation of the last subfield
 * of the PAD fed before, labels, data groups and MOT objects, with the same
 * events. audio_property (korvane_decoder_property) then holds the PAD
 * fields (fpad_type, xpad_indicator, ci_flag, the CI records) and 0 in
 * sampling_rate, bitrate, frame_length and scf_crc_length. A length outside
 * 2 to 257, or a null pad, is refused as a frame with an unsupported header
 * is: the record cleared, nothing continued. korvane_feed_pad() works on the
 * default decoder; a null decoder is ignored. */
KORVANE_API void korvane_feed_pad(const uint8_t *pad, size_t length);
KORVANE_API void korvane_decoder_feed_pad(korvane_decoder *decoder, const uint8_t *pad, size_t length);

/* One DAB+ access unit (ETSI TS 102 563): its raw_data_block() of length
 * bytes, without the AU's 2-byte CRC, which the host has checked. The PAD
 * is the first syntactic element when it is a data stream element
 * (id_syn_ele 4: element_instance_tag, data_byte_align_flag, count,
 * esc_count when count is 255, byte alignment), its data bytes the PAD as
 * korvane_feed_pad() takes it (TS 102 563, 5.4).
 * Returns 1 when a PAD was found and fed; 0 when the AU carries none
 * (another element first, no bytes, or a data stream element of fewer than
 * 2 or more than 257 data bytes); -1 when the element runs past length.
 * With 0 and -1 nothing is fed: the record and what a CI-less field would
 * continue stay as they were. A null au counts as no bytes; a null decoder
 * is ignored (0). */
KORVANE_API int korvane_feed_aac_access_unit(const uint8_t *au, size_t length);
KORVANE_API int korvane_decoder_feed_aac_access_unit(korvane_decoder *decoder, const uint8_t *au, size_t length);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------------------ */
/* Layout pins                                                              */
/* ------------------------------------------------------------------------ */
#if defined(__cplusplus)
#define KORVANE_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KORVANE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifdef KORVANE_STATIC_ASSERT
#define KORVANE_PIN(type, field, pos) \
    KORVANE_STATIC_ASSERT(offsetof(type, field) == (pos), #type "." #field " position")
#define KORVANE_PTR_POS(p32, p64) (sizeof(void *) == 4 ? (p32) : (p64))

KORVANE_STATIC_ASSERT(sizeof(xpad_ci_t) == 56, "xpad_ci_t size");
KORVANE_PIN(xpad_ci_t, length_indicator, 0);
KORVANE_PIN(xpad_ci_t, app_type, 4);
KORVANE_PIN(xpad_ci_t, subfield, 8);

KORVANE_STATIC_ASSERT(sizeof(audio_property_t) == 252, "audio_property_t size");
KORVANE_PIN(audio_property_t, sampling_rate, 0);
KORVANE_PIN(audio_property_t, bitrate, 4);
KORVANE_PIN(audio_property_t, frame_length, 8);
KORVANE_PIN(audio_property_t, ci, 12);
KORVANE_PIN(audio_property_t, scf_crc_length, 236);
KORVANE_PIN(audio_property_t, fpad_type, 240);
KORVANE_PIN(audio_property_t, xpad_indicator, 244);
KORVANE_PIN(audio_property_t, ci_flag, 248);

KORVANE_STATIC_ASSERT(sizeof(mot_header_core_t) == 12, "mot_header_core_t size");
KORVANE_PIN(mot_header_core_t, header_size, 4);
KORVANE_PIN(mot_header_core_t, content_type, 6);
KORVANE_PIN(mot_header_core_t, content_subtype, 8);
KORVANE_STATIC_ASSERT(sizeof(mot_time_t) == 12, "mot_time_t size");
KORVANE_PIN(mot_time_t, hours, 4);
KORVANE_PIN(mot_time_t, minutes, 5);
KORVANE_PIN(mot_time_t, seconds, 6);
KORVANE_PIN(mot_time_t, milliseconds, 8);

KORVANE_PIN(mot_object_t, delivered, 0);
KORVANE_PIN(mot_object_t, transport_id, 4);
KORVANE_PIN(mot_object_t, header_core, 8);
KORVANE_PIN(mot_object_t, header_core.body_size, 8);
KORVANE_PIN(mot_object_t, header_core.header_size, 12);
KORVANE_PIN(mot_object_t, header_core.content_type, 14);
KORVANE_PIN(mot_object_t, header_core.content_subtype, 16);
KORVANE_PIN(mot_object_t, content_name, 20);
KORVANE_PIN(mot_object_t, time_param_id, 122);
KORVANE_PIN(mot_object_t, time, 124);
KORVANE_PIN(mot_object_t, time.mjd, 124);
KORVANE_PIN(mot_object_t, time.hours, 128);
KORVANE_PIN(mot_object_t, time.minutes, 129);
KORVANE_PIN(mot_object_t, time.seconds, 130);
KORVANE_PIN(mot_object_t, time.milliseconds, 132);
KORVANE_PIN(mot_object_t, version, 136);
KORVANE_PIN(mot_object_t, retransmission_distance, 140);
KORVANE_PIN(mot_object_t, group_reference, 144);
KORVANE_PIN(mot_object_t, priority, 152);
KORVANE_PIN(mot_object_t, label, 153);
KORVANE_PIN(mot_object_t, body, KORVANE_PTR_POS(172, 176));
KORVANE_PIN(mot_object_t, body_length, KORVANE_PTR_POS(176, 184));
KORVANE_STATIC_ASSERT(sizeof(mot_object_t) == KORVANE_PTR_POS(180, 192), "mot_object_t size");

/* The list heads share their leading fields. */
KORVANE_STATIC_ASSERT(offsetof(ordered_list_t, first) == offsetof(list_t, first), "list prefix");
KORVANE_STATIC_ASSERT(offsetof(ordered_list_t, last) == offsetof(list_t, last), "list prefix");
KORVANE_STATIC_ASSERT(offsetof(ordered_list_t, count) == offsetof(list_t, count), "list prefix");
KORVANE_STATIC_ASSERT(offsetof(ordered_node_t, next) == offsetof(list_node_t, next), "node prefix");

/* Decoder records: the same positions on every 32-bit and every 64-bit target. */
KORVANE_PIN(korvane_label, size, 0);
KORVANE_PIN(korvane_label, charset, KORVANE_PTR_POS(4, 8));
KORVANE_PIN(korvane_label, bytes, KORVANE_PTR_POS(8, 16));
KORVANE_PIN(korvane_label, length, KORVANE_PTR_POS(12, 24));
KORVANE_PIN(korvane_label, toggle, KORVANE_PTR_POS(16, 32));
KORVANE_STATIC_ASSERT(sizeof(korvane_label) == KORVANE_PTR_POS(20, 40), "korvane_label size");

KORVANE_PIN(korvane_slide, size, 0);
KORVANE_PIN(korvane_slide, transport_id, KORVANE_PTR_POS(4, 8));
KORVANE_PIN(korvane_slide, content_type, KORVANE_PTR_POS(8, 12));
KORVANE_PIN(korvane_slide, content_subtype, KORVANE_PTR_POS(12, 16));
KORVANE_PIN(korvane_slide, body, KORVANE_PTR_POS(16, 24));
KORVANE_PIN(korvane_slide, body_length, KORVANE_PTR_POS(20, 32));
KORVANE_PIN(korvane_slide, content_name, KORVANE_PTR_POS(24, 40));
KORVANE_PIN(korvane_slide, content_name_length, KORVANE_PTR_POS(28, 48));
KORVANE_PIN(korvane_slide, content_name_charset, KORVANE_PTR_POS(32, 56));
KORVANE_PIN(korvane_slide, format, KORVANE_PTR_POS(36, 60));
KORVANE_PIN(korvane_slide, trigger, KORVANE_PTR_POS(40, 64));
KORVANE_PIN(korvane_slide, expire, KORVANE_PTR_POS(44, 68));
KORVANE_PIN(korvane_slide, trigger_time_ms, KORVANE_PTR_POS(48, 72));
KORVANE_PIN(korvane_slide, expire_time_ms, KORVANE_PTR_POS(56, 80));
KORVANE_PIN(korvane_slide, category_id, KORVANE_PTR_POS(64, 88));
KORVANE_PIN(korvane_slide, slide_id, KORVANE_PTR_POS(68, 92));
KORVANE_PIN(korvane_slide, category_title, KORVANE_PTR_POS(72, 96));
KORVANE_PIN(korvane_slide, category_title_length, KORVANE_PTR_POS(76, 104));
KORVANE_PIN(korvane_slide, click_through_url, KORVANE_PTR_POS(80, 112));
KORVANE_PIN(korvane_slide, click_through_url_length, KORVANE_PTR_POS(84, 120));
KORVANE_PIN(korvane_slide, alternative_location_url, KORVANE_PTR_POS(88, 128));
KORVANE_PIN(korvane_slide, alternative_location_url_length, KORVANE_PTR_POS(92, 136));
KORVANE_PIN(korvane_slide, has_category, KORVANE_PTR_POS(96, 144));
KORVANE_PIN(korvane_slide, content_name_charset_byte, KORVANE_PTR_POS(100, 148));
KORVANE_STATIC_ASSERT(sizeof(korvane_slide) == KORVANE_PTR_POS(104, 152), "korvane_slide size");

KORVANE_STATIC_ASSERT(sizeof(korvane_dlplus_tag) == 8, "korvane_dlplus_tag size");
KORVANE_PIN(korvane_dlplus_tag, start, 1);
KORVANE_PIN(korvane_dlplus_tag, length, 2);
KORVANE_PIN(korvane_dlplus_tag, byte_start, 3);
KORVANE_PIN(korvane_dlplus_tag, byte_length, 4);
KORVANE_PIN(korvane_dlplus, size, 0);
KORVANE_PIN(korvane_dlplus, item_toggle, KORVANE_PTR_POS(4, 8));
KORVANE_PIN(korvane_dlplus, item_running, KORVANE_PTR_POS(8, 12));
KORVANE_PIN(korvane_dlplus, count, KORVANE_PTR_POS(12, 16));
KORVANE_PIN(korvane_dlplus, dropped, KORVANE_PTR_POS(16, 20));
KORVANE_PIN(korvane_dlplus, tags, KORVANE_PTR_POS(20, 24));
KORVANE_STATIC_ASSERT(sizeof(korvane_dlplus) == KORVANE_PTR_POS(52, 56), "korvane_dlplus size");

KORVANE_PIN(korvane_events, size, 0);
KORVANE_PIN(korvane_events, label, KORVANE_PTR_POS(4, 8));
KORVANE_PIN(korvane_events, slide, KORVANE_PTR_POS(8, 16));
KORVANE_PIN(korvane_events, dlplus, KORVANE_PTR_POS(12, 24));
KORVANE_PIN(korvane_events, label_clear, KORVANE_PTR_POS(16, 32));
KORVANE_STATIC_ASSERT(sizeof(korvane_events) == KORVANE_PTR_POS(20, 40), "korvane_events size");

#undef KORVANE_PTR_POS
#undef KORVANE_PIN
#undef KORVANE_STATIC_ASSERT
#endif /* KORVANE_STATIC_ASSERT */

/* Defined for the declarations above only. */
#undef KORVANE_API

#endif /* KORVANE_H */
