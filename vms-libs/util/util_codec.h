// All byte and text codecs and digests of the utility library.
#pragma once
#include "vms-libs/util/base64.h"
#include "vms-libs/util/crc.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/sha1_hmac.h"
