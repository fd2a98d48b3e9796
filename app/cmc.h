/* The records and entry points of CMC 1.0 (Common Messaging Call), the
 * mail interface whose library the program loads at run time. Numbers are
 * 32-bit; sessions and user-interface ids carry a pointer-sized value. */
#ifndef TARVEX_APP_CMC_H
#define TARVEX_APP_CMC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Describes the binary interface through which the mail code calls a library it loads at run time.
   img_LoadMail casts the addresses it finds by name to the function types below, so the compiler
   cannot check them against the library: field order, widths and parameter lists have to match it
   exactly. A logon fills in a session id, which then goes to the send and to the logoff that ends
   it. */
typedef uint32_t CMC_return_code;
typedef uint32_t CMC_flags;
typedef uint32_t CMC_enum;
typedef uintptr_t CMC_session_id;
typedef uintptr_t CMC_ui_id;
typedef char* CMC_string;

#define CMC_SUCCESS 0u
/* Set in attach_flags of the last attachment, since a message carries an array without a count;
   img_SendMail sets it on its single one. */
#define CMC_ATT_LAST_ELEMENT 0x80000000u
#define CMC_ERROR_UI_ALLOWED 0x01000000u
#define CMC_LOGON_UI_ALLOWED 0x02000000u
#define CMC_SEND_UI_REQUESTED 0x00000001u
#define CMC_CONFIG_UI_AVAIL 8u
#define CMC_VERSION 100u

typedef struct CMC_extension {
  uint32_t item_code;
  uint32_t item_data;
  void* item_reference;
  CMC_flags extension_flags;
} CMC_extension;

typedef struct CMC_time {
  /* Eight single bytes and two 16-bit numbers, 12 bytes in all without padding. */
  int8_t second, minute, hour, day, month, year, isdst;
  int8_t unused;
  int16_t tmzone;
  int16_t reserved;
} CMC_time;

typedef struct CMC_attachment {
  CMC_string attach_title;
  CMC_string attach_type;
  CMC_string attach_filename;
  CMC_flags attach_flags;
  CMC_extension* attach_extensions;
} CMC_attachment;

typedef struct CMC_message {
  void* message_reference;
  CMC_string message_type;
  CMC_string subject;
  CMC_time time_sent;
  CMC_string text_note;
  /* img_SendMail leaves this null and requests the send dialog, where the user names the
     recipients. */
  void* recipients;
  CMC_attachment* attachments;
  CMC_flags message_flags;
  CMC_extension* message_extensions;
} CMC_message;

typedef CMC_return_code (*CMC_QUERY_CONFIGURATION)(CMC_session_id session, CMC_enum item, void* reference,
                                                   CMC_extension* extensions);
typedef CMC_return_code (*CMC_LOGON)(CMC_string service, CMC_string user, CMC_string password, CMC_enum characterSet,
                                     CMC_ui_id ui, uint16_t callerVersion, CMC_flags flags, CMC_session_id* session,
                                     CMC_extension* extensions);
typedef CMC_return_code (*CMC_LOGOFF)(CMC_session_id session, CMC_ui_id ui, CMC_flags flags,
                                      CMC_extension* extensions);
typedef CMC_return_code (*CMC_SEND)(CMC_session_id session, CMC_message* message, CMC_flags flags, CMC_ui_id ui,
                                    CMC_extension* extensions);

#ifdef __cplusplus
}
#endif

#endif
