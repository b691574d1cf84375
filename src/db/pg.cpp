/*
 * Carries statements to a PostgreSQL server through libpq and brings its answers back in the
 * layer's own types, so that callers can keep Oracle's habits. A connection is opened first, then
 * prepareSession creates the temporary functions and tables that both the statements and the
 * parameter conversion rely on. PgConnection::run turns Values into libpq parameters, asks the
 * server for types or Oracle-style readings where a text needs it, and executes. The PGresult is
 * then unpacked by ResultSet::fetch, which goes through pgFieldType and pgCell for each value that
 * is not null. Server errors leave as exceptions built by pgError, while PgResult frees the
 * results on every path.
 */
#include "db/pg.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "db/database.h"
#include "db/names.h"

namespace db {

namespace {

// Server type OIDs (pg_type.h) the layer reads.
constexpr unsigned kBool = 16, kBytea = 17, kText = 25, kInt8 = 20, kInt2 = 21, kInt4 = 23,
                   kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700, kDate = 1082,
                   kTimestamp = 1114, kTimestampTz = 1184;

// The Oracle functions the translated statements call, created in the
// session's own temporary schema. pg_temp is never searched for functions,
// so the translator writes every call qualified. Numbers are numeric, dates
// timestamp(0), texts text; an empty text is NULL, as in Oracle. The number
// texts follow the session's NLS_NUMERIC_CHARACTERS, never the server's
// locale.
const char* const kSessionSql = R"SQL(
SET DateStyle = 'ISO, DMY';
SET IntervalStyle = 'postgres';
CREATE TEMP TABLE IF NOT EXISTS ora_session(name text PRIMARY KEY, value text);
CREATE TEMP TABLE IF NOT EXISTS dual(dummy varchar(1));
INSERT INTO pg_temp.dual SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM pg_temp.dual);
-- After SET ROLE the session is the ERP's role: it keeps its own tables.
-- No other session can reach a session's temporary tables whatever their
-- grants.
-- Only the owner grants (a host may have made them under its login before
-- taking the ERP role; they are granted then already).
DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['pg_temp.ora_session', 'pg_temp.dual'] LOOP
    IF (SELECT relowner FROM pg_class WHERE oid = t::regclass) =
       (SELECT oid FROM pg_roles WHERE rolname = current_user) THEN
      EXECUTE 'GRANT ALL ON ' || t || ' TO PUBLIC';
    END IF;
  END LOOP;
END $$;
DO $$
BEGIN
  IF to_regclass('zefra.clausula_in') IS NOT NULL
     AND to_regclass('pg_temp.clausula_in') IS NULL THEN
    CREATE TEMP TABLE clausula_in (LIKE zefra.clausula_in INCLUDING ALL);
    GRANT ALL ON pg_temp.clausula_in TO PUBLIC;
  END IF;
  IF to_regprocedure('zefra.erp_session_setup()') IS NOT NULL THEN
    PERFORM zefra.erp_session_setup();
  END IF;
END $$;

-- The functions call one another: their bodies are checked at their first call.
SET check_function_bodies = off;
CREATE OR REPLACE FUNCTION pg_temp.ora_sess(n text) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT value FROM pg_temp.ora_session WHERE name = n $$;
-- The values statements read on every row (the decimal character, USER,
-- SYSDATE), from settings a trigger keeps equal to the session table (see
-- the end): a read costs no query then.
CREATE OR REPLACE FUNCTION pg_temp.ora_sess_row(n text) RETURNS text LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN current_setting('contabil_session.mirror', true) = 'on'
              THEN nullif(current_setting('contabil_session.' || lower(n), true), '')
              ELSE pg_temp.ora_sess(n) END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_dec() RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT coalesce(nullif(substr(pg_temp.ora_sess_row('NLS_NUMERIC_CHARACTERS'), 1, 1), ''), '.') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_grp() RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT coalesce(nullif(substr(pg_temp.ora_sess_row('NLS_NUMERIC_CHARACTERS'), 2, 1), ''), ',') $$;

CREATE OR REPLACE FUNCTION pg_temp.ora_user() RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT coalesce(pg_temp.ora_sess_row('USER'), upper(session_user)) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sysdate() RETURNS timestamp(0) LANGUAGE sql STABLE AS
  $$ SELECT coalesce(pg_temp.ora_sess_row('SYSDATE')::timestamp(0), localtimestamp(0)) $$;

-- Oracle's text of a number: no trailing zeros, no zero before the point.
CREATE OR REPLACE FUNCTION pg_temp.ora_txt(x text) RETURNS text LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(x, '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_txt(x numeric) RETURNS text LANGUAGE sql STABLE AS $$
  SELECT translate(regexp_replace(trim_scale(x)::text, '^(-?)0\.', '\1.'), '.',
                   pg_temp.ora_dec()) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_txt(x double precision) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT pg_temp.ora_txt(x::numeric) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_txt(x timestamp) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN x = date_trunc('day', x) THEN to_char(x, 'YYYY-MM-DD')
              ELSE to_char(x, 'YYYY-MM-DD HH24:MI:SS') END $$;
-- PL/pgSQL for the same reason as ora_substr: it measured faster here.
CREATE OR REPLACE FUNCTION pg_temp.ora_concat(VARIADIC a text[]) RETURNS text
  LANGUAGE plpgsql IMMUTABLE AS $$ BEGIN RETURN nullif(array_to_string(a, ''), ''); END $$;

-- A text met where a number is wanted converts in the session's decimal
-- character, strictly.
CREATE OR REPLACE FUNCTION pg_temp.ora_num(x numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
  $$ SELECT x $$;
-- A number's text read with `d` as its decimal character.
CREATE OR REPLACE FUNCTION pg_temp.ora_num_with(x text, d text) RETURNS numeric
  LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  t text := x;
BEGIN
  IF d <> '.' THEN
    IF position('.' in t) > 0 THEN RAISE EXCEPTION 'ORA-01722: invalid number'; END IF;
    t := replace(t, d, '.');
  END IF;
  IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
    RAISE EXCEPTION 'ORA-01722: invalid number';
  END IF;
  RETURN t::numeric;
END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_num(x text) RETURNS numeric LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF x IS NULL OR x = '' THEN RETURN NULL; END IF;
  RETURN pg_temp.ora_num_with(btrim(x, E' \t\n\r'), pg_temp.ora_dec());
END $$;

-- + and - with Oracle's types: a number of days added to a date keeps the
-- time of day; two dates differ by a number of days.
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
-- Integers stay integers, as in a recursive query's counter.
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a integer, b integer) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a bigint, b bigint) RETURNS bigint
  LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a integer, b integer) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a bigint, b bigint) RETURNS bigint
  LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a timestamp, b numeric) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT a + round(b * 86400) * interval '1 second' $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a numeric, b timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT pg_temp.ora_add(b, a) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a timestamp, b timestamp) RETURNS timestamp(0)
  LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'ORA-00975: date + date not allowed'; END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a text, b numeric) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_num(a) + b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a numeric, b text) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT a + pg_temp.ora_num(b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add(a text, b text) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_num(a) + pg_temp.ora_num(b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a timestamp, b numeric) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT a - round(b * 86400) * interval '1 second' $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a timestamp, b timestamp) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT extract(epoch from (a - b)) / 86400 $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a text, b numeric) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_num(a) - b $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a numeric, b text) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT a - pg_temp.ora_num(b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_sub(a text, b text) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_num(a) - pg_temp.ora_num(b) $$;

-- NVL gives the first argument's type, as Oracle converts the second.
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(a, b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a text, b text) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(nullif(a, ''), b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a timestamp, b timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(a, b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a numeric, b text) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT coalesce(a, pg_temp.ora_num(b)) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a text, b numeric) RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT coalesce(nullif(a, ''), pg_temp.ora_txt(b)) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a timestamp, b text) RETURNS timestamp(0)
  LANGUAGE sql STABLE AS $$ SELECT coalesce(a, b::timestamp) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl(a text, b timestamp) RETURNS timestamp(0)
  LANGUAGE sql STABLE AS $$ SELECT coalesce(nullif(a, '')::timestamp, b) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_nvl2(a anyelement, b anycompatible, c anycompatible)
  RETURNS anycompatible LANGUAGE sql IMMUTABLE AS
  $$ SELECT CASE WHEN a IS NULL THEN c ELSE b END $$;

CREATE OR REPLACE FUNCTION pg_temp.ora_to_char(x text) RETURNS text LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(x, '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_to_char(x numeric) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT pg_temp.ora_txt(x) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_to_char(x timestamp) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT pg_temp.ora_txt(x) $$;
-- D and G are the session's characters: formatted in the C locale, then
-- put in their places.
CREATE OR REPLACE FUNCTION pg_temp.ora_to_char(x numeric, f text) RETURNS text
  LANGUAGE plpgsql STABLE SET lc_numeric = 'C' AS $$
DECLARE r text;
BEGIN
  IF x IS NULL THEN RETURN NULL; END IF;
  IF f IS NULL THEN RETURN pg_temp.ora_txt(x); END IF;
  r := to_char(x, f);
  IF upper(f) ~ '[DG]' THEN r := translate(r, '.,', pg_temp.ora_dec() || pg_temp.ora_grp()); END IF;
  RETURN r;
END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_to_char(x timestamp, f text) RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT nullif(to_char(x, f), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_to_char(x text, f text) RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_to_char(pg_temp.ora_num(x), f) $$;

CREATE OR REPLACE FUNCTION pg_temp.ora_to_number(x numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_to_number(x text) RETURNS numeric
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_num(x) $$;
-- With a mask, its group separators may be in the text and are dropped.
CREATE OR REPLACE FUNCTION pg_temp.ora_to_number(x text, f text) RETURNS numeric
  LANGUAGE plpgsql STABLE AS $$
DECLARE
  d text := pg_temp.ora_dec();
  g text := pg_temp.ora_grp();
  t text := x;
BEGIN
  IF x IS NULL OR x = '' THEN RETURN NULL; END IF;
  IF f IS NULL THEN RETURN pg_temp.ora_num(x); END IF;
  IF position(',' in f) > 0 OR upper(f) ~ 'G' THEN
    IF position(',' in f) > 0 THEN g := ','; END IF;
    t := replace(t, g, '');
    IF g = ',' AND position('.' in f) > 0 THEN d := '.'; END IF;
  ELSIF position('.' in f) > 0 THEN
    d := '.';
  END IF;
  RETURN pg_temp.ora_num_with(btrim(t), d);
END $$;

CREATE OR REPLACE FUNCTION pg_temp.ora_to_date(x timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_to_date(x text, f text DEFAULT NULL) RETURNS timestamp(0)
  LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF x IS NULL OR x = '' THEN RETURN NULL; END IF;
  IF f IS NULL THEN
    IF x ~ '^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}(:\d{2})?)?$' THEN RETURN x::timestamp(0); END IF;
    f := CASE WHEN length(x) > 10 THEN 'DD/MM/YYYY HH24:MI:SS' ELSE 'DD/MM/YYYY' END;
  END IF;
  RETURN to_timestamp(x, f)::timestamp(0);
EXCEPTION WHEN others THEN
  RAISE EXCEPTION 'ORA-01858: TO_DATE: ''%'' does not match the format', x;
END $$;

CREATE OR REPLACE FUNCTION pg_temp.ora_trunc(x numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(x) $$;
-- The places of ROUND and TRUNC: any integer; beyond a number's precision
-- the result no longer changes.
CREATE OR REPLACE FUNCTION pg_temp.ora_places(n numeric) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF n > 2147483647 OR n < -2147483648 THEN RAISE EXCEPTION 'ORA-01426: numeric overflow'; END IF;
  RETURN greatest(least(trunc(n), 1000), -1000)::int;
END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_trunc(x numeric, n numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(x, pg_temp.ora_places(n)) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_trunc(x timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', x) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_trunc(x timestamp, f text) RETURNS timestamp(0)
  LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF x IS NULL THEN RETURN NULL; END IF;
  CASE upper(f)
    WHEN 'DD', 'DDD', 'J' THEN RETURN date_trunc('day', x);
    WHEN 'MM', 'MON', 'MONTH', 'RM' THEN RETURN date_trunc('month', x);
    WHEN 'YYYY', 'YEAR', 'YY', 'Y', 'SYYYY' THEN RETURN date_trunc('year', x);
    WHEN 'Q' THEN RETURN date_trunc('quarter', x);
    ELSE RAISE EXCEPTION 'ORA-01898: TRUNC: unsupported date format %', f;
  END CASE;
END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_round(x numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT round(x) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_round(x numeric, n numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT round(x, pg_temp.ora_places(n)) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_mod(a numeric, b numeric) RETURNS numeric
  LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN b = 0 THEN a ELSE mod(a, b) END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_chr(n numeric) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF n IS NULL THEN RETURN NULL; END IF;
  IF n < 0 OR n > 1114111 OR (n >= 55296 AND n <= 57343) THEN
    RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', n;
  END IF;
  RETURN nullif(chr(n::int), '');
END $$;

CREATE OR REPLACE FUNCTION pg_temp.ora_lpad(s text, n numeric, p text DEFAULT ' ') RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(lpad(s, trunc(n)::int, p), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_lpad(s numeric, n numeric, p text DEFAULT ' ') RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_lpad(pg_temp.ora_txt(s), n, p) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_rpad(s text, n numeric, p text DEFAULT ' ') RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(rpad(s, trunc(n)::int, p), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_rpad(s numeric, n numeric, p text DEFAULT ' ') RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_rpad(pg_temp.ora_txt(s), n, p) $$;

-- SUBSTR counts a position of 0 as 1 and a negative one from the end.
CREATE OR REPLACE FUNCTION pg_temp.ora_substr(s text, p numeric) RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT pg_temp.ora_substr(s, p, 2147483647) $$;
-- PL/pgSQL, not SQL: the server inlines an SQL function that names its text
-- more than once only for a cheap argument, and a call of an SQL function it
-- does not inline costs several times one of PL/pgSQL (the text is most often
-- a concatenation or a package function's result).
CREATE OR REPLACE FUNCTION pg_temp.ora_substr(s text, p numeric, l numeric) RETURNS text
  LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN CASE WHEN s IS NULL OR p IS NULL OR l IS NULL OR l < 1 THEN NULL
              WHEN p < 0 AND -trunc(p) > length(s) THEN NULL
              ELSE nullif(substr(s, (CASE WHEN trunc(p) = 0 THEN 1
                                          WHEN p < 0 THEN length(s) + trunc(p) + 1
                                          ELSE least(trunc(p), 2147483647) END)::int,
                                 least(trunc(l), 2147483647)::int), '') END;
END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_substr(s numeric, p numeric) RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_substr(pg_temp.ora_txt(s), p) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_substr(s numeric, p numeric, l numeric) RETURNS text
  LANGUAGE sql STABLE AS $$ SELECT pg_temp.ora_substr(pg_temp.ora_txt(s), p, l) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_instr(s text, t text, p numeric DEFAULT 1,
                                             o numeric DEFAULT 1) RETURNS numeric
  LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  at int;
  seen int := 0;
  i int;
BEGIN
  IF s IS NULL OR t IS NULL OR p IS NULL OR o IS NULL THEN RETURN NULL; END IF;
  IF p = 0 OR o < 1 THEN RETURN 0; END IF;
  IF p > 0 THEN
    i := p::int;
    LOOP
      at := position(t in substr(s, i));
      IF at = 0 THEN RETURN 0; END IF;
      seen := seen + 1;
      IF seen = o THEN RETURN i + at - 1; END IF;
      i := i + at;
    END LOOP;
  END IF;
  i := length(s) + p::int + 1;
  WHILE i >= 1 LOOP
    IF substr(s, i, length(t)) = t THEN
      seen := seen + 1;
      IF seen = o THEN RETURN i; END IF;
    END IF;
    i := i - 1;
  END LOOP;
  RETURN 0;
END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_trim(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(btrim(s, ' '), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_trim(s numeric) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT pg_temp.ora_txt(s) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_ltrim(s text, c text DEFAULT ' ') RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(ltrim(s, c), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_rtrim(s text, c text DEFAULT ' ') RETURNS text
  LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(rtrim(s, c), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_replace(s text, a text, b text DEFAULT NULL) RETURNS text
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(CASE WHEN a IS NULL OR a = '' THEN s ELSE replace(s, a, coalesce(b, '')) END, '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_upper(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(upper(s), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_lower(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(lower(s), '') $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_length(s text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
  $$ SELECT nullif(length(s), 0) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_length(s numeric) RETURNS numeric LANGUAGE sql STABLE AS
  $$ SELECT length(pg_temp.ora_txt(s)) $$;

-- ADD_MONTHS: the last day of a month gives the last day of the other.
CREATE OR REPLACE FUNCTION pg_temp.ora_last_day(d timestamp) RETURNS timestamp(0)
  LANGUAGE sql IMMUTABLE AS
  $$ SELECT date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d)) $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_add_months(d timestamp, n numeric) RETURNS timestamp(0)
  LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE r timestamp;
BEGIN
  IF d IS NULL OR n IS NULL THEN RETURN NULL; END IF;
  IF abs(n) < 200000 THEN
    r := d + trunc(n)::int * interval '1 month';
    IF date_trunc('day', d) = date_trunc('day', pg_temp.ora_last_day(d)) THEN
      r := pg_temp.ora_last_day(r);
    END IF;
    IF extract(year from r) BETWEEN 1 AND 9999 THEN RETURN r; END IF;
  END IF;
  RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
END $$;
-- GREATEST and LEAST are NULL when any argument is.
CREATE OR REPLACE FUNCTION pg_temp.ora_greatest(VARIADIC a anycompatiblearray)
  RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN array_position(a, NULL) IS NULL THEN (SELECT max(x) FROM unnest(a) x) END $$;
CREATE OR REPLACE FUNCTION pg_temp.ora_least(VARIADIC a anycompatiblearray)
  RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN array_position(a, NULL) IS NULL THEN (SELECT min(x) FROM unnest(a) x) END $$;

-- SET ROLE r IDENTIFIED BY p: the server checks the role's password, then
-- the session takes the role.
CREATE OR REPLACE FUNCTION pg_temp.ora_set_role(r text, p text) RETURNS boolean
  LANGUAGE plpgsql AS $$
BEGIN
  PERFORM zefra.ora_set_role(r, p);
  EXECUTE format('SET ROLE %I', lower(r));
  RETURN true;
END $$;
-- DBMS_SESSION.SET_ROLE('R IDENTIFIED BY "p"'), as the host writes it.
CREATE OR REPLACE FUNCTION pg_temp.ora_dbms_set_role(spec text) RETURNS boolean
  LANGUAGE plpgsql AS $$
DECLARE m text[];
BEGIN
  m := regexp_match(spec, '^\s*(\w+)\s+IDENTIFIED\s+BY\s+"(.*)"\s*$', 'i');
  IF m IS NULL THEN
    m := regexp_match(spec, '^\s*(\w+)\s*$');
    IF m IS NULL THEN RAISE EXCEPTION 'ORA-01919: role does not exist'; END IF;
    RETURN pg_temp.ora_set_role(m[1], NULL);
  END IF;
  RETURN pg_temp.ora_set_role(m[1], m[2]);
END $$;
RESET check_function_bodies;

-- Keeps the settings ora_sess_row reads equal to the session table, whoever
-- writes it (a rolled-back write takes its setting back with it). Only the
-- table's owner can add the trigger: where a host made the table under
-- another role, the values are read from the table.
CREATE OR REPLACE FUNCTION pg_temp.ora_session_mirror() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' AND OLD.name IN ('NLS_NUMERIC_CHARACTERS', 'USER', 'SYSDATE') THEN
    PERFORM set_config('contabil_session.' || lower(OLD.name), '', false);
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.name IN ('NLS_NUMERIC_CHARACTERS', 'USER', 'SYSDATE') THEN
    PERFORM set_config('contabil_session.' || lower(NEW.name), coalesce(NEW.value, ''), false);
  END IF;
  RETURN NULL;
END $$;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_trigger
                  WHERE tgrelid = 'pg_temp.ora_session'::regclass
                    AND tgname = 'ora_session_mirror')
     AND (SELECT relowner FROM pg_class WHERE oid = 'pg_temp.ora_session'::regclass) =
         (SELECT oid FROM pg_roles WHERE rolname = current_user) THEN
    CREATE TRIGGER ora_session_mirror AFTER INSERT OR UPDATE OR DELETE ON pg_temp.ora_session
      FOR EACH ROW EXECUTE FUNCTION pg_temp.ora_session_mirror();
  END IF;
  IF EXISTS (SELECT 1 FROM pg_trigger
              WHERE tgrelid = 'pg_temp.ora_session'::regclass AND tgname = 'ora_session_mirror') THEN
    PERFORM set_config('contabil_session.' || lower(n),
                       coalesce((SELECT value FROM pg_temp.ora_session WHERE name = n), ''), false)
       FROM unnest(ARRAY['NLS_NUMERIC_CHARACTERS', 'USER', 'SYSDATE']) n;
    PERFORM set_config('contabil_session.mirror', 'on', false);
  ELSE
    PERFORM set_config('contabil_session.mirror', '', false);
  END IF;
END $$;
)SQL";

}  // namespace

bool isPostgresUri(std::string_view server) {
  return server.starts_with("postgresql://") || server.starts_with("postgres://");
}

// The pointer is null after the result has been moved away, so the moved-from object has nothing
// to free.
PgResult::~PgResult() {
  if (r_) PQclear(r_);
}

// Takes over the other result and leaves it empty, so that just one object ever clears a PGresult.
// The result held until now is cleared first, since nothing else refers to it.
PgResult& PgResult::operator=(PgResult&& o) noexcept {
  // Without this test a self-assignment would clear the result and then keep the pointer to the
  // freed memory.
  if (this != &o) {
    if (r_) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

// Builds the exception without throwing it, so callers write `throw pgError(...)`. The result's
// own message is preferred to the connection's, because a later command on the same connection
// replaces the latter: run may still reset planner settings between the failure and this call.
// Either argument may be null.
Error pgError(PGconn* c, PGresult* r) {
  std::string msg;
  if (r) {
    // The primary field is the bare message, such as "ORA-01722: invalid number" raised by a
    // session function, without the severity prefix, detail and context lines that the full error
    // text carries.
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    if (primary) msg = primary;
  }
  // No primary text is found when the failure never reached the server or the link broke; libpq
  // then describes it on the connection. Its messages end in a newline, which the trimming below
  // removes.
  if (msg.empty() && c) msg = PQerrorMessage(c);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  // An Error always carries some text, even when neither the result nor the connection has any.
  if (msg.empty()) msg = "The database server did not answer";
  return Error(msg);
}

// Connects synchronously and returns a connection that owns its handle. Every failure throws, and
// the handle libpq made is finished first, so a refused login leaks nothing. The session is not
// prepared here: prepareSession has to follow before a statement calls a pg_temp function.
std::unique_ptr<PgConnection> PgConnection::open(const DeploymentSettings& s) {
  // The URI names server and database; user and password come apart, so
  // that they appear in no URI, log or message.
  std::vector<const char*> keys{"dbname"}, values{s.server.c_str()};
  // The ERP's user names are Oracle's: upper case, as the login role is.
  const std::string user = upper(s.user);
  // An empty user or password is left out altogether, so that libpq uses what the URI or its own
  // defaults give. The arrays hold bare pointers, so `user` and the settings have to live until
  // the connect call returns.
  if (!user.empty()) {
    keys.push_back("user");
    values.push_back(user.c_str());
  }
  if (!s.password.empty()) {
    keys.push_back("password");
    values.push_back(s.password.c_str());
  }
  keys.push_back("application_name");
  values.push_back("contabil");
  // libpq takes no count: it reads the two arrays in parallel up to the null keyword, so this pair
  // has to be the last one added.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 1 makes libpq expand the "dbname" value as a connection URI; with 0 the whole URI
  // would be taken for a database name. Parameters are applied in array order, so a user or
  // password added after it prevails over one written in the URI.
  PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
  // Null means only that the handle could not be allocated. A refused or unreachable server still
  // gives a handle, which holds the reason and must be finished.
  if (!c) throw Error("Cannot open the database: out of memory");
  if (PQstatus(c) != CONNECTION_OK) {
    // The message belongs to the handle, so it is copied before PQfinish frees it.
    std::string why = PQerrorMessage(c);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    PQfinish(c);
    // A wrong password is recognised by the server's wording and gets a message of its own; every
    // other reason is passed on as libpq tells it.
    if (why.find("password authentication failed") != std::string::npos)
      throw Error("Login refused: wrong user name or password");
    throw Error("Cannot open the database: " + why);
  }
  // The second argument hands over ownership: the destructor closes this handle, while it leaves
  // open one that was wrapped without it.
  return std::make_unique<PgConnection>(c, true);
}

// A connection borrowed from a host stays open, since the host goes on using it; only an owned
// handle is finished here.
PgConnection::~PgConnection() {
  if (owned_ && c_) PQfinish(c_);
}

// Sends the whole script as one simple query, which the server runs as a single transaction when
// none is open, so an error in it leaves no half-made session. It can run again on the same
// connection: tables are made if absent, functions are replaced, and the trigger is added only
// when missing. oracleReading and the translated statements depend on it.
void PgConnection::prepareSession() {
  exec(kSessionSql);
}

namespace {

// libpq reads a statement up to its first NUL: the rest would be dropped
// unseen.
void wholeText(const std::string& sql) {
  // The string knows its full length, so a NUL in the middle is found here although c_str() would
  // seem to end there. For example, "DELETE FROM t" followed by a NUL and " WHERE id = 1" would
  // otherwise run without its condition.
  if (sql.find('\0') != std::string::npos)
    throw Error("SQL: text the database does not read as part of the statement");
}

// A later table is reached by an index with the earlier row's key (not a
// whole scan kept in memory), so its filter meets only those rows.
const char* const kWrittenOrder =
    "SET join_collapse_limit = 1; SET enable_hashjoin = off; SET enable_mergejoin = off; "
    "SET enable_seqscan = off; SET enable_material = off";
// The same settings for use inside a transaction. SET LOCAL lasts until the transaction ends, so
// they disappear by themselves on commit or rollback even if the reset below is never reached.
const char* const kWrittenOrderLocal =
    "SET LOCAL join_collapse_limit = 1; SET LOCAL enable_hashjoin = off; "
    "SET LOCAL enable_mergejoin = off; SET LOCAL enable_seqscan = off; "
    "SET LOCAL enable_material = off";
// RESET returns each setting to the session's default, not to a value that an earlier SET gave it.
// The names have to match those in the two lists above, or a setting would stay in force for later
// statements.
const char* const kAnyOrder =
    "RESET join_collapse_limit; RESET enable_hashjoin; RESET enable_mergejoin; "
    "RESET enable_seqscan; RESET enable_material";

}  // namespace

bool pgWrittenOrderHint(const std::string& sql) {
  const std::size_t hint = sql.find("/*+");
  if (hint == std::string::npos) return false;
  const std::size_t end = sql.find("*/", hint);
  std::string h =
      sql.substr(hint + 3, end == std::string::npos ? std::string::npos : end - hint - 3);
  // Hints may be written in any case. The cast to unsigned char is needed because tolower is
  // undefined for negative values, which bytes above 127 are where char is signed.
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Looks at every occurrence, since the first may be part of a longer word: in "no_ordered
  // ordered" the one at 3 is refused for the underscore before it, and the search goes on to
  // accept the one at 11.
  for (std::size_t at = h.find("ordered"); at != std::string::npos;
       at = h.find("ordered", at + 1)) {
    const bool startsWord =
        at == 0 || !std::isalnum(static_cast<unsigned char>(h[at - 1])) && h[at - 1] != '_';
    // 7 is the length of "ordered", so this is the first character after the word; it may lie just
    // past the end of the text, which also counts as a word's end.
    const std::size_t after = at + 7;
    const bool endsWord = after >= h.size() ||
                          (!std::isalnum(static_cast<unsigned char>(h[after])) && h[after] != '_');
    if (startsWord && endsWord) return true;
  }
  return false;
}

namespace {

// Which of the n parameters "$k" the statement uses: one it does not use
// still has to have a type.
std::vector<bool> usedParameters(const std::string& sql, std::size_t n) {
  // Parameters are numbered from 1 and the vector from 0, so "$1" sets used[0].
  std::vector<bool> used(n, false);
  for (std::size_t i = 0; i + 1 < sql.size(); ++i)
    if (sql[i] == '$' && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      // Reads all the digits, so that "$12" marks the twelfth parameter and not the first: k goes
      // 1, then 12.
      std::size_t k = 0, j = i + 1;
      while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') k = k * 10 + (sql[j++] - '0');
      // "$0" and numbers beyond the values given are passed over here, which keeps the index in
      // range; the server is left to judge them.
      if (k >= 1 && k <= n) used[k - 1] = true;
    }
  return used;
}

}  // namespace

// Runs SQL without parameters and discards its rows. The simple protocol used here accepts several
// statements separated by semicolons, which the session script and the planner settings need and
// PQexecParams refuses. The status is that of the last statement run, or of the one that failed.
void PgConnection::exec(const std::string& sql) {
  wholeText(sql);
  PgResult r(PQexec(c_, sql.c_str()));
  const auto st = PQresultStatus(r.get());
  // A SELECT ends in PGRES_TUPLES_OK and other commands in PGRES_COMMAND_OK, so both count as
  // success. The result is still freed when this throws, by the destructor of r.
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw pgError(c_, r.get());
}

// Runs one statement with values[i] bound to "$i+1". It works in order: give every value a text, a
// type and a format; neutralise the parameters the statement does not use; convert texts that
// Oracle would read as numbers or dates; then execute, with the planner held to the written join
// order when asked. `given` holds parameter types the caller already knows and saves asking the
// server for them.
PgResult PgConnection::run(const std::string& sql, const std::vector<const Value*>& values,
                           const std::vector<unsigned>* given, bool inWrittenOrder) {
  wholeText(sql);
  const std::size_t n = values.size();
  std::vector<std::string> texts(n);
  // These are pointers into `texts`, which has its final size already, so its strings do not move.
  // A pointer left null is how libpq is told that the parameter is NULL.
  std::vector<const char*> ptrs(n, nullptr);
  // Type 0 leaves the choice to the server, which infers it from where the parameter stands.
  std::vector<unsigned> types(n, 0);
  std::vector<int> lengths(n, 0), formats(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Value& v = *values[i];
    switch (v.type()) {
      // `continue` skips the pointer assignment after the switch, so the parameter stays NULL with
      // its type open.
      case Value::Type::Null:
        continue;
      // Both kinds of number go as numeric, the type the session's functions take for numbers, so
      // that a call such as ora_nvl($1, 0) finds its numeric overload.
      case Value::Type::Integer:
      case Value::Type::Float:
        texts[i] = v.toString();
        types[i] = kNumeric;
        break;
      // A text keeps type 0: the same bound text may be compared with a text, a number or a date
      // column, and the server's inference decides which.
      case Value::Type::Text:
        if (v.textRaw().empty()) continue;  // Oracle's empty string is NULL
        texts[i] = v.textRaw();
        break;
      case Value::Type::DateTime:
        texts[i] = v.dateTimeRaw().iso();
        types[i] = kTimestamp;
        break;
      // Bytes go in binary format with an explicit length, because a blob may contain NUL bytes,
      // where a text parameter would end. libpq ignores the lengths of parameters in text format,
      // so the others stay 0.
      case Value::Type::Blob:
        texts[i] = v.blobRaw().bytes;
        types[i] = kBytea;
        formats[i] = 1;
        lengths[i] = static_cast<int>(texts[i].size());
        break;
    }
    ptrs[i] = texts[i].c_str();
  }
  const std::vector<bool> used = usedParameters(sql, n);
  // The server cannot infer a type for a parameter that appears nowhere and would refuse the
  // statement. Such a parameter goes as a NULL text, and its format returns to text in case the
  // value was a blob.
  for (std::size_t i = 0; i < n; ++i)
    if (!used[i]) {
      types[i] = kText;
      ptrs[i] = nullptr;
      formats[i] = 0;
    }
  // Known types replace those chosen above. Unused parameters keep the text type just set, and a
  // shorter list leaves the remaining parameters as they are.
  if (given)
    for (std::size_t i = 0; i < n && i < given->size(); ++i)
      if (used[i]) types[i] = (*given)[i];
  // Oracle reads a text bound where a number or a date is expected with the
  // session's decimal character and date format ("2,5", "05/03/2024"), which
  // the server's own input refuses. Only such texts cost a description.
  std::vector<unsigned> described;
  // Points to the caller's types when there are some; otherwise it stays null until a text turns
  // out to need them.
  const std::vector<unsigned>* expected = given;
  // Stops as soon as `expected` is set, so the server is asked at most once, however many texts
  // hold a comma or a slash. A text such as "2.5" or "2024-03-05" does not start the request.
  for (std::size_t i = 0; i < n && !expected; ++i)
    if (used[i] && ptrs[i] && values[i]->type() == Value::Type::Text &&
        texts[i].find_first_of(",/") != std::string::npos) {
      described = parameterTypes(sql, values);
      expected = &described;
    }
  // With the decimal character set to ',', "2,5" for a numeric parameter becomes "2.5".
  // "05/03/2024" for a timestamp has 10 characters, so ora_to_date reads it as DD/MM/YYYY and
  // gives "2024-03-05 00:00:00". The same comma in a text bound to a text parameter is left alone.
  // Once types are known, every used text for a number or date passes here, not just the one that
  // caused the request.
  for (std::size_t i = 0; expected && i < n && i < expected->size(); ++i) {
    if (!used[i] || !ptrs[i] || values[i]->type() != Value::Type::Text) continue;
    const FieldType wanted = pgFieldType((*expected)[i]);
    if (wanted != FieldType::Float && wanted != FieldType::DateTime) continue;
    // pgFieldType counts booleans among the numbers, but a text bound to one, such as "true", is
    // not a number; the server's own boolean input reads it.
    if ((*expected)[i] == kBool) continue;
    const std::optional<std::string> read =
        oracleReading(wanted == FieldType::Float ? "ora_to_number" : "ora_to_date", texts[i]);
    if (read) {
      // The assignment may move the string's characters, so the pointer has to be taken again.
      texts[i] = *read;
      ptrs[i] = texts[i].c_str();
    } else {
      // The function read the text as NULL, so the parameter becomes NULL too.
      ptrs[i] = nullptr;
    }
  }
  // The plan is made now, also a cursor's.
  const bool ordered = inWrittenOrder;
  // Read once and kept, because setting and resetting have to agree: the statement itself may
  // change the transaction's state, and so may its failure.
  const bool local = inTransaction();
  // The settings go in after the type request and the conversions, right before the statement they
  // are meant for. Outside a transaction SET LOCAL would have no effect on the next command, so
  // the session-wide form is used there.
  if (ordered) exec(local ? kWrittenOrderLocal : kWrittenOrder);
  // The last 0 asks for every column in text format, which pgCell expects whatever the column's
  // type.
  PgResult r(PQexecParams(c_, sql.c_str(), static_cast<int>(n), types.data(), ptrs.data(),
                          lengths.data(), formats.data(), 0));
  const auto st = PQresultStatus(r.get());
  // In a failed transaction the server refuses everything until a rollback, so a reset there would
  // throw and hide the statement's own error. In the other cases the reset is needed: a
  // session-wide setting would last, and a local one would slow later statements of the same
  // transaction.
  const bool failed = st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
  // A failed statement's transaction takes its settings back when it is
  // rolled back.
  if (ordered && !(failed && local)) exec(kAnyOrder);
  // The failed result still holds its message although the reset above may have run another
  // command in between.
  if (failed) throw pgError(c_, r.get());
  return r;
}

// Has the server read one text by the session's rules, so that bound texts and texts inside
// statements are converted by the same functions. The name goes into the SQL unquoted and has to
// be one of the fixed names run passes; the text itself goes as a parameter. An empty optional
// means NULL.
std::optional<std::string> PgConnection::oracleReading(const char* function,
                                                       const std::string& text) {
  const std::string sql = std::string("SELECT pg_temp.") + function + "($1::text)::text";
  const char* value = text.c_str();
  PgResult r(PQexecParams(c_, sql.c_str(), 1, nullptr, &value, nullptr, nullptr, 0));
  // A text that is not a number or date fails here, before the statement runs, with the ORA-
  // message the function raised. If a transaction is open, this failure puts it in the failed
  // state as well.
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw pgError(c_, r.get());
  // PQgetvalue gives an empty string for a NULL, so NULL has to be asked for separately.
  if (PQgetisnull(r.get(), 0, 0)) return std::nullopt;
  return std::string(PQgetvalue(r.get(), 0, 0));
}

// Asks the server which type each parameter has, by preparing the statement without running it and
// then describing it. The result can be passed to run as `given` when the same statement is
// repeated, which spares it this pair of round trips.
std::vector<unsigned> PgConnection::parameterTypes(const std::string& sql,
                                                   const std::vector<const Value*>& values) {
  wholeText(sql);
  std::vector<unsigned> types(values.size(), 0);
  // The types fixed here are the ones run binds with, so that the server resolves functions and
  // operators as it will at execution.
  for (std::size_t i = 0; i < values.size(); ++i) switch (values[i]->type()) {
      case Value::Type::Integer:
      case Value::Type::Float:
        types[i] = kNumeric;
        break;
      case Value::Type::DateTime:
        types[i] = kTimestamp;
        break;
      case Value::Type::Blob:
        types[i] = kBytea;
        break;
      // Texts and nulls stay at 0, since their type is what the server is being asked for.
      default:
        break;
    }
  const std::vector<bool> used = usedParameters(sql, types.size());
  for (std::size_t i = 0; i < types.size(); ++i)
    if (!used[i]) types[i] = kText;
  // The empty name is the unnamed prepared statement: each new one replaces the last, so nothing
  // has to be deallocated, and the description must be read before another statement is parsed.
  PgResult p(PQprepare(c_, "", sql.c_str(), static_cast<int>(types.size()), types.data()));
  if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) throw pgError(c_, p.get());
  PgResult d(PQdescribePrepared(c_, ""));
  if (PQresultStatus(d.get()) != PGRES_COMMAND_OK) throw pgError(c_, d.get());
  // The server may report fewer parameters than there are values when the last ones are unused;
  // those keep the text type set above. The second bound keeps the index within the vector.
  for (int i = 0; i < PQnparams(d.get()) && static_cast<std::size_t>(i) < types.size(); ++i)
    types[static_cast<std::size_t>(i)] = PQparamtype(d.get(), i);
  return types;
}

// Reads libpq's own record of the state, without a query. A failed transaction still counts as
// open, as it has to be rolled back, and so does a command in progress. An idle or broken
// connection gives false.
bool PgConnection::inTransaction() const {
  const auto s = PQtransactionStatus(c_);
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

// True after an error inside a transaction block, when the server accepts nothing but its end or a
// return to a savepoint.
bool PgConnection::failedTransaction() const {
  return PQtransactionStatus(c_) == PQTRANS_INERROR;
}

// True on a standby server, which is in recovery, and where the current transaction is read-only.
// This is a query, so it throws in a failed transaction, and its answer can change with the
// transaction's mode.
bool PgConnection::readOnly() {
  PgResult r(
      PQexec(c_, "SELECT pg_is_in_recovery() OR current_setting('transaction_read_only') = 'on'"));
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw pgError(c_, r.get());
  // In text format the server writes a boolean as "t" or "f".
  return PQntuples(r.get()) == 1 && std::strcmp(PQgetvalue(r.get(), 0, 0), "t") == 0;
}

// Reduces the server's types to the layer's few. Integers and booleans become Float, as Oracle has
// one NUMBER type; types not listed, such as varchar, interval or uuid, are handled as their text.
// run also uses this to decide which bound texts need an Oracle reading, so a type added here
// changes both directions.
FieldType pgFieldType(unsigned oid) {
  switch (oid) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return FieldType::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      return FieldType::DateTime;
    case kBytea:
      return FieldType::Blob;
    default:
      return FieldType::String;
  }
}

// Converts one value in text format and returns the tag that tells which of the three outputs was
// filled: `number`, `date` or `bytes`. The others are left as they were, so the caller has to go
// by the tag. The value must not be NULL, which libpq shows as an empty text.
ResultSet::Tag pgCell(unsigned oid, const char* text, int length, double& number, DateTime& date,
                      std::string& bytes) {
  switch (pgFieldType(oid)) {
    case FieldType::Float:
      if (oid == kBool) {
        number = text[0] == 't' ? 1 : 0;
      } else {
        // The text becomes a double, which holds whole numbers exactly up to 9007199254740992 (2
        // to the 53rd) and about 15 significant digits of other numerics.
        number = std::strtod(text, nullptr);
      }
      return ResultSet::kFloat;
    // From "2024-03-05 14:30:00.25+00" the parser gets "2024-03-05 14:30:00": fraction and zone
    // are dropped without shifting the hour. A date column gives just 10 characters, which the
    // minimum allows for.
    case FieldType::DateTime: {
      // "YYYY-MM-DD HH:MM:SS[.ffffff][+zz]": the first 19 characters.
      if (auto d = DateTime::parse(std::string_view(text, std::min(length, 19)))) {
        date = *d;
        return ResultSet::kDateTime;
      }
      // A value the parser does not accept is kept as the server's text instead of being lost, so
      // a cell of a date column can carry the text tag.
      bytes.assign(text, static_cast<std::size_t>(length));
      return ResultSet::kText;
    }
    case FieldType::Blob: {
      // The server sends bytea as escaped text; libpq decodes it into memory of its own and
      // returns the length, since the bytes may include NULs.
      std::size_t n = 0;
      unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      if (!raw) throw Error("Cannot read a binary value from the database: out of memory");
      bytes.assign(reinterpret_cast<const char*>(raw), n);
      // The memory came from libpq and has to go back through PQfreemem; `bytes` has its own copy
      // by now.
      PQfreemem(raw);
      return ResultSet::kBlob;
    }
    default:
      bytes.assign(text, static_cast<std::size_t>(length));
      return ResultSet::kText;
  }
}

std::string pgColumnName(const char* name) {
  // The server folds unquoted names to lower case where Oracle (and the
  // SQLite stand-in) give them in upper case; a name with a capital letter
  // was quoted and stays as written.
  std::string n = name ? name : "";
  // A column `total` is reported as "TOTAL", while one created as "Total" keeps its spelling. Only
  // A to Z count as capitals, and a null name gives an empty one.
  for (char c : n)
    if (c >= 'A' && c <= 'Z') return n;
  return upper(n);
}

// Copies a whole result into the set's own storage, so the PGresult can be cleared afterwards. The
// columns are described first, then each row becomes one block in the arena: its cells, followed
// by one tag byte per cell.
void ResultSet::fetch(const PGresult* r) {
  const int ncols = PQnfields(r);
  const int nrows = PQntuples(r);
  // The column list takes this result's size, while rows are added to those already held; the tags
  // are found only by knowing the number of columns.
  columns_.resize(static_cast<std::size_t>(ncols));
  std::vector<unsigned> types(static_cast<std::size_t>(ncols));
  for (int c = 0; c < ncols; ++c) {
    Column& col = columns_[static_cast<std::size_t>(c)];
    types[static_cast<std::size_t>(c)] = PQftype(r, c);
    col.name = pgColumnName(PQfname(r, c));
    col.type = pgFieldType(PQftype(r, c));
    col.declared = true;
    col.dateLike = col.type == FieldType::DateTime;
  }
  // One allocation serves cells and tags. If a Cell takes 8 bytes, three columns need 3 * 9 = 27
  // bytes: the cells at 0 to 23 and the tags at 24 to 26. Cells come first because they need the
  // alignment, which single bytes do not.
  const std::size_t rowBytes = static_cast<std::size_t>(ncols) * (sizeof(Cell) + 1);
  // One buffer serves the text and blob cells of all rows and is overwritten by the next of them,
  // so no cell may keep a pointer into it.
  std::string bytes;
  for (int row = 0; row < nrows; ++row) {
    Cell* cell = reinterpret_cast<Cell*>(arena_.allocate(rowBytes, alignof(Cell)));
    rows_.push_back(cell);
    uint8_t* tag = reinterpret_cast<uint8_t*>(cell + ncols);
    for (int c = 0; c < ncols; ++c) {
      // Must come before the conversion: libpq gives an empty string for NULL, which would turn a
      // missing number into 0.
      if (PQgetisnull(r, row, c)) {
        cell[c].i = 0;
        tag[c] = kNull;
        continue;
      }
      double number = 0;
      DateTime date;
      tag[c] = pgCell(types[static_cast<std::size_t>(c)], PQgetvalue(r, row, c),
                      PQgetlength(r, row, c), number, date, bytes);
      // The tag decides how the cell is filled, not the column's type, because pgCell can return a
      // text for a date column. Whoever reads the cell has to choose the union member by the same
      // tag.
      if (tag[c] == kFloat)
        cell[c].d = number;
      else if (tag[c] == kDateTime)
        cell[c].i = pack(date);
      else
        cell[c].p = store(bytes.data(), bytes.size());
    }
  }
}

}  // namespace db
