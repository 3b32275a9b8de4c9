// Section names and field specs of device requests.
//
// A device request names what it touches in a field spec: words separated
// by single spaces; per section its name, "(", its field names and ")";
// "[" and a module name start the next module of a combined get
// ("[harddisk_manage harddisk [sd_manage sd "). A word is at most
// IPC_SPEC_WORD_SIZE - 1 characters.
//
// A recorder's channels 2 and up, and a multi-sensor camera's, have their
// sections under per-channel names, "chn%d_%s" with the channel counted
// from 1 ("chn3_greeter_ctrl"). Builders write the base or channel-1 form;
// the channel form is made here: for one section (MakeChannelSectionName),
// for the sections of a list of channels (AppendNumberedNames), and for a
// whole spec on its way to the device (ExpandMethodString), where only the
// sections the module's schema has in the channel form are renamed.
//
// Every writer here appends to a text of a given size and, when the result
// would not fit, leaves the text as it was and returns -1: a cut spec would
// name other sections than the request set.
#pragma once
#include <stddef.h>
#include <stdint.h>

class CommConfig;

// The room a section name is formed in, and a spec word with its NUL.
#define IPC_SECTION_NAME_SIZE 128
#define IPC_SPEC_WORD_SIZE 48
// The room of a request's field spec (the device API's content limit).
#define IPC_FIELD_SPEC_SIZE 32768

// The section for a channel: a leading "chn%d_" is stripped from name and
// "chn%d_%s" written with the channel and the rest when the request is not
// forwarded by a recorder (forward 0) and the channel is 2 or more; any
// other request keeps name as it is. 0, or -1 for a null name or out, or a
// name that does not fit (out is then empty).
int32_t MakeChannelSectionName(char out[IPC_SECTION_NAME_SIZE], const char* name, int32_t channel,
                               int32_t forward);

// Appends "chn%d_<base> " for each 0-based channel index with the index
// plus 1 (a negative index as channel 1) to spec (specSize bytes, already
// terminated). 0, or -1 (spec unchanged) for a null argument, a negative
// count or a spec that would not fit.
int32_t AppendNumberedNames(char* spec, size_t specSize, const int32_t* indexes, int32_t count, const char* base);

// Appends the spec as it goes to the device: each section word renamed to
// its channel form where the module's schema has that section, every word
// followed by one space. With a null or empty module a spec that holds "["
// is expanded module by module from the module named after its first "[",
// and any other spec copied word for word. 0; 1 when nothing was appended
// (a null or empty spec, or no schema); -1 (out unchanged) for a null out,
// a word longer than IPC_SPEC_WORD_SIZE - 1 or a result that would not fit.
int32_t ExpandMethodString(char* out, size_t outSize, const CommConfig* schema, const char* module, const char* spec,
                           int32_t channel, int32_t forward);
