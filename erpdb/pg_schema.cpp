/*
 * Holds the DDL as SQL scripts to run in order: schemas before tables, and tables before the
 * indexes, functions and triggers that name them. An item row gets its entry's date and company
 * from a BEFORE trigger, and an AFTER trigger then adds its value to the monthly row in
 * saldo_conta. The function saldo_anterior relies on both: it sums saldo_conta for whole months
 * and the items themselves for the started month. Rows inserted before the triggers exist get
 * neither the copied values nor a balance from them. Session state lives in pg_temp objects, so
 * erp_session_setup must run on a connection before functions that read them.
 */
#include "erpdb/pg_schema.h"

// The ERP database on PostgreSQL: the same tables, views and stored functions
// as the SQLite stand-in (schema.cpp, server.cpp, saldo_anterior.cpp,
// history.cpp), under the ERP's own names. A package function OWNER.PKG.FUNC
// lives in schema owner__pkg. Numbers are numeric, amounts numeric(15,2),
// dates timestamp(0) (an Oracle DATE has a time of day).
namespace erpdb::pg {

// Runs first and once per database: a plain CREATE SCHEMA fails when the schema exists, and only
// the extension tolerates being there already. The double underscore keeps a package's functions
// apart from its owner's tables, so zefra_fis.conta_contabil is a table while
// zefra_fis__pkg_conta_contabil holds functions. The extension comes after CREATE SCHEMA zefra
// because it is installed into it, and it must stay there: erpdb_confere_role runs with
// search_path pg_catalog and calls zefra.crypt by its full name. An extension already installed in
// another schema is not moved by IF NOT EXISTS, and that call would then not resolve.
const char* const kSchemas = R"sql(
CREATE SCHEMA zefra;
CREATE SCHEMA zefra_fis;
CREATE SCHEMA zefra_ger;
CREATE SCHEMA zefra_fin;
CREATE SCHEMA zefra_mat;
CREATE SCHEMA zefra__pkg_zefra;
CREATE SCHEMA zefra__pkg_erro;
CREATE SCHEMA zefra_fis__pkg_razao_contabil;
CREATE SCHEMA zefra_fis__pkg_lancamento_contabil;
CREATE SCHEMA zefra_fis__pkg_conta_contabil;
CREATE SCHEMA zefra_fis__pkg_contabilizacao;
CREATE SCHEMA zefra_fis__pkg_inconsistencia_contabil;
CREATE SCHEMA zefra_fis__pkg_integracao_contabil;
CREATE SCHEMA dbms_session;
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA zefra;
)sql";

// Keys the ERP numbers itself get a sequence for rows written without one.
const char* const kTables = R"sql(
CREATE TABLE public.dual (dummy varchar(1));
INSERT INTO public.dual VALUES ('X');

CREATE TABLE zefra_fis.empresa (
  codigo_empresa     numeric PRIMARY KEY,
  razao_social       text NOT NULL,
  nome_fantasia      text,
  cgc                text,
  inscricao_estadual text,
  logotipo           bytea
);

CREATE TABLE zefra_fis.filial (
  id_filial             numeric PRIMARY KEY,
  codigo_empresa        numeric NOT NULL,
  codigo_empresa_filial numeric NOT NULL,
  codigo_filial         numeric NOT NULL,
  padrao                numeric NOT NULL DEFAULT 1,
  ativo                 numeric NOT NULL DEFAULT 1,
  coligada              numeric NOT NULL DEFAULT 0
);

CREATE TABLE zefra.empresas_permitidas_usuario (
  usuario        text NOT NULL,
  codigo_empresa numeric NOT NULL,
  PRIMARY KEY (usuario, codigo_empresa)
);

CREATE TABLE zefra_fis.conta_contabil (
  codigo_conta_contabil numeric PRIMARY KEY,
  codigo_empresa        numeric NOT NULL,
  conta                 numeric NOT NULL,
  classificacao         text NOT NULL,
  descricao             text NOT NULL,
  nivel                 numeric,
  tipo_conta            text,
  natureza              text
);

CREATE TABLE zefra_fis.historico (
  id_historico     numeric PRIMARY KEY,
  codigo_historico numeric,
  descricao        text
);

CREATE TABLE zefra_fis.origem (
  id_origem numeric PRIMARY KEY,
  descricao text NOT NULL
);
CREATE TABLE zefra_fis.sub_origem (
  id_sub_origem text PRIMARY KEY,
  id_origem     numeric NOT NULL,
  descricao     text NOT NULL
);

CREATE SEQUENCE zefra_fis.lancamento_contabil_seq;
CREATE TABLE zefra_fis.lancamento_contabil (
  id_lancamento_contabil numeric PRIMARY KEY DEFAULT nextval('zefra_fis.lancamento_contabil_seq'),
  codigo_empresa         numeric NOT NULL,
  data                   timestamp(0) NOT NULL,
  sequencial_dia         numeric,
  origem                 numeric,
  id_historico           numeric,
  documento              text,
  complemento            text,
  id_integracao_contabil numeric,
  data_criacao           timestamp(0),
  usuario_criacao        text,
  data_alteracao         timestamp(0),
  usuario_alteracao      text
);
ALTER SEQUENCE zefra_fis.lancamento_contabil_seq OWNED BY zefra_fis.lancamento_contabil.id_lancamento_contabil;

-- data_lancamento and empresa_lancamento repeat the entry's date and company
-- (kept by triggers) so that an opening balance reads one account and month
-- through one index.
CREATE SEQUENCE zefra_fis.item_lancamento_contabil_seq;
CREATE TABLE zefra_fis.item_lancamento_contabil (
  id_item_lancamento     numeric PRIMARY KEY DEFAULT nextval('zefra_fis.item_lancamento_contabil_seq'),
  id_lancamento_contabil numeric NOT NULL,
  codigo_conta_contabil  numeric NOT NULL,
  id_filial              numeric,
  tipo                   text NOT NULL CHECK (tipo IN ('D', 'C')),
  valor                  numeric(15,2) NOT NULL CONSTRAINT valor_number_15_2 CHECK (valor >= 0),
  codigo_objeto_custo    numeric,
  origem_analitica       text,
  codigo_analitico       numeric,
  complemento            text,
  data_lancamento        timestamp(0),
  empresa_lancamento     numeric
);
ALTER SEQUENCE zefra_fis.item_lancamento_contabil_seq OWNED BY zefra_fis.item_lancamento_contabil.id_item_lancamento;

-- Movement by month (data is the month's first day) and by every dimension
-- an opening balance selects on, stored without NULLs (head office 0, no
-- cost object 0, no origin '.', no code 0).
CREATE TABLE zefra_fis.saldo_conta (
  codigo_empresa        numeric NOT NULL,
  codigo_conta_contabil numeric NOT NULL,
  id_filial             numeric NOT NULL,
  data                  timestamp(0) NOT NULL,
  codigo_objeto_custo   numeric NOT NULL,
  origem_analitica      text NOT NULL,
  codigo_analitico      numeric NOT NULL,
  debito                numeric(15,2) NOT NULL DEFAULT 0,
  credito               numeric(15,2) NOT NULL DEFAULT 0,
  PRIMARY KEY (codigo_empresa, codigo_conta_contabil, id_filial, data, codigo_objeto_custo,
               origem_analitica, codigo_analitico)
);

CREATE TABLE zefra_fis.configuracao_exercicio (
  codigo_empresa      numeric NOT NULL,
  data_inicio         timestamp(0) NOT NULL,
  data_final          timestamp(0) NOT NULL,
  numero_livro        numeric,
  ultima_pagina       numeric,
  pagina_diario       numeric,
  numero_livro_razao  numeric,
  ultima_pagina_razao numeric,
  pagina_razao        numeric,
  PRIMARY KEY (codigo_empresa, data_inicio)
);

CREATE SEQUENCE zefra_fis.liberacao_fechamento_seq;
CREATE TABLE zefra_fis.liberacao_fechamento (
  id_liberacao    numeric PRIMARY KEY DEFAULT nextval('zefra_fis.liberacao_fechamento_seq'),
  codigo_empresa  numeric NOT NULL,
  data            timestamp(0) NOT NULL,
  data_liberacao  timestamp(0),
  usuario         text,
  reprocessado    numeric NOT NULL DEFAULT 0
);
ALTER SEQUENCE zefra_fis.liberacao_fechamento_seq OWNED BY zefra_fis.liberacao_fechamento.id_liberacao;

CREATE TABLE zefra_fis.hist_integracao_contabil (
  id_integracao_contabil numeric NOT NULL,
  id_lancamento_contabil numeric NOT NULL,
  data                   timestamp(0),
  usuario                text,
  sub_origem             text
);

CREATE SEQUENCE zefra_fis.inconsistencia_contabilizacao_seq;
CREATE TABLE zefra_fis.inconsistencia_contabilizacao (
  id_inconsistencia numeric PRIMARY KEY DEFAULT nextval('zefra_fis.inconsistencia_contabilizacao_seq'),
  codigo_empresa    numeric,
  data              timestamp(0),
  chave             numeric,
  especie           text,
  documento         text,
  descricao_erro    text
);
ALTER SEQUENCE zefra_fis.inconsistencia_contabilizacao_seq OWNED BY zefra_fis.inconsistencia_contabilizacao.id_inconsistencia;

CREATE TABLE zefra_ger.atributo_um_objeto_custo (
  id_atributo_um_objeto_custo numeric PRIMARY KEY,
  codigo_atributo_um_objeto   numeric NOT NULL UNIQUE,
  descricao                   text
);
CREATE TABLE zefra_ger.atributo_dois_objeto_custo (
  id_atributo_dois_objeto_custo numeric PRIMARY KEY,
  codigo_atributo_dois_objeto   numeric NOT NULL UNIQUE,
  descricao                     text
);
CREATE TABLE zefra_ger.atributo_tres_objeto_custo (
  id_atributo_tres_objeto_custo numeric PRIMARY KEY,
  codigo_atributo_tres_objeto   numeric NOT NULL UNIQUE,
  descricao                     text
);
CREATE TABLE zefra_ger.objeto_custo (
  codigo_objeto_custo           numeric PRIMARY KEY,
  descricao                     text NOT NULL,
  ativo                         numeric NOT NULL DEFAULT 1,
  codigo_objeto_custo_pai       numeric,
  id_atributo_um_objeto_custo   numeric,
  id_atributo_dois_objeto_custo numeric,
  id_atributo_tres_objeto_custo numeric
);

CREATE TABLE zefra_fin.conta_corrente (
  numero_conta numeric PRIMARY KEY,
  nome         text NOT NULL,
  banco        text,
  agencia      text
);
CREATE TABLE zefra_fin.cliente (
  codigo_cliente numeric PRIMARY KEY,
  razao_social   text NOT NULL,
  cgc            text
);
CREATE TABLE zefra_mat.fornecedor (
  codigo_fornecedor numeric PRIMARY KEY,
  razao_social      text NOT NULL,
  cgc               text
);

CREATE TABLE zefra.config_zefra (
  exibir_atributos_objeto_custo numeric,
  nome_atributo_um_obj_custo    text,
  nome_atributo_dois_obj_custo  text,
  nome_atributo_tres_obj_custo  text
);

-- The shape of the IN-lists. Each connection writes its own, in a
-- session-private copy (pg_temp.clausula_in); this table stays empty.
CREATE TABLE zefra.clausula_in (
  chave     numeric NOT NULL,
  numero    numeric,
  data      timestamp(0),
  caracter  text
);
CREATE INDEX zef0001_0001 ON zefra.clausula_in (chave, numero);

CREATE TABLE zefra.zefra_session (
  name    text NOT NULL,
  c_value text,
  n_value numeric
);

CREATE TABLE zefra.mensagem_erro (
  codigo   text PRIMARY KEY,
  mensagem text NOT NULL
);

-- usuario_padrao: the user a connection acts as before anyone logs in.
CREATE TABLE zefra.instalacao (
  usuario_padrao text
);

-- Role passwords as salted bcrypt hashes, read only through ora_set_role.
CREATE TABLE zefra.role_password (
  role text PRIMARY KEY,
  hash text NOT NULL
);
)sql";

// Built after a bulk load: indexes last is the fast way.
const char* const kIndexes = R"sql(
CREATE INDEX fis0566_0002 ON zefra_fis.filial (codigo_empresa, codigo_filial);
CREATE INDEX fis0566_0003 ON zefra_fis.filial (codigo_empresa_filial);
CREATE INDEX fis0246_0001 ON zefra_fis.conta_contabil (codigo_empresa, classificacao);
CREATE INDEX fis0246_0003 ON zefra_fis.conta_contabil (conta);
CREATE INDEX fis0246_0004 ON zefra_fis.conta_contabil (codigo_empresa, conta);
CREATE INDEX fis0248_0005 ON zefra_fis.historico (codigo_historico);
CREATE INDEX fis0569_0027 ON zefra_fis.lancamento_contabil (codigo_empresa, data, sequencial_dia);
CREATE INDEX fis0569_0028 ON zefra_fis.lancamento_contabil (id_integracao_contabil);
CREATE INDEX fis0567_0025 ON zefra_fis.item_lancamento_contabil (id_lancamento_contabil);
CREATE INDEX fis0567_0026 ON zefra_fis.item_lancamento_contabil (codigo_conta_contabil);
CREATE INDEX fis0567_0030 ON zefra_fis.item_lancamento_contabil
  (empresa_lancamento, codigo_conta_contabil, (coalesce(id_filial, 0)), data_lancamento, tipo, valor);
CREATE INDEX fis0570_0014 ON zefra_fis.saldo_conta (codigo_conta_contabil, data);
CREATE INDEX fis0580_0001 ON zefra_fis.liberacao_fechamento (codigo_empresa, data);
CREATE INDEX fis0581_0001 ON zefra_fis.hist_integracao_contabil (id_integracao_contabil);
CREATE INDEX ger0100_0002 ON zefra_ger.objeto_custo (codigo_objeto_custo_pai);
)sql";

// The body of erpdb_sessao is plain SQL naming pg_temp.ora_session, so creating it needs that
// table present or check_function_bodies off. In saldo_anterior, 15 March sums monthly rows dated
// before 1 March, then items from 1 March up to but excluding 15 March; for 1 March the second
// read is skipped. Its branch argument is the id plus one, so 1 means head office (0) and NULL
// means every branch. ctb_online likewise stores company plus one: company 3 is kept as 4, and 0
// means nothing pending, which grava_inconsistencia reads as -1 and returns without writing.
const char* const kFunctions = R"sql(
-- What every connection needs of its own: the session values, the IN-list,
-- the pending posting check. Safe to call again. The temporary objects are
-- shared with the ERP role, which the session takes after its login.
CREATE FUNCTION zefra.erp_session_setup() RETURNS void LANGUAGE plpgsql AS $$
DECLARE v_objeto regclass;
BEGIN
  IF to_regclass('pg_temp.ora_session') IS NULL THEN
    CREATE TEMP TABLE ora_session (name text PRIMARY KEY, value text);
  END IF;
  IF to_regclass('pg_temp.clausula_in') IS NULL THEN
    CREATE TEMP TABLE clausula_in (LIKE zefra.clausula_in INCLUDING ALL);
  END IF;
  -- Sequences, because their values survive the rollback of the failed
  -- posting check that sets them.
  IF to_regclass('pg_temp.erpdb_pendente_ate') IS NULL THEN
    CREATE TEMP SEQUENCE IF NOT EXISTS erpdb_pendente_empresa MINVALUE 0 START 0;
    CREATE TEMP SEQUENCE IF NOT EXISTS erpdb_pendente_de MINVALUE 0 START 0;
    CREATE TEMP SEQUENCE erpdb_pendente_ate MINVALUE 0 START 0;
  END IF;
  INSERT INTO pg_temp.ora_session (name, value)
    SELECT 'USER', session_user
     WHERE NOT (SELECT rolsuper FROM pg_roles WHERE rolname = session_user)
    ON CONFLICT (name) DO NOTHING;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zefra_user') THEN
    FOR v_objeto IN
      SELECT c.oid::regclass FROM pg_class c
       WHERE c.relnamespace = pg_my_temp_schema()
         AND c.relname IN ('ora_session', 'clausula_in', 'erpdb_pendente_empresa',
                           'erpdb_pendente_de', 'erpdb_pendente_ate')
         AND pg_get_userbyid(c.relowner) = current_user
         AND NOT has_table_privilege('zefra_user', c.oid, 'UPDATE')
    LOOP
      EXECUTE format('GRANT ALL ON %s TO zefra_user', v_objeto);
    END LOOP;
  END IF;
END $$;

CREATE FUNCTION zefra.erpdb_sessao(p_name text) RETURNS text LANGUAGE sql STABLE AS $$
  SELECT value FROM pg_temp.ora_session WHERE name = p_name
$$;

CREATE FUNCTION zefra.erpdb_define_sessao(p_name text, p_value text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF p_value IS NULL THEN
    DELETE FROM pg_temp.ora_session WHERE name = p_name;
  ELSE
    INSERT INTO pg_temp.ora_session (name, value) VALUES (p_name, p_value)
      ON CONFLICT (name) DO UPDATE SET value = excluded.value;
  END IF;
END $$;

-- A number written with a decimal comma (points then group thousands) or
-- point; NULL for text that does not read as one.
CREATE FUNCTION zefra.erpdb_texto_numero(p text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE s text := btrim(p, E' \t\r\n\f\v');
BEGIN
  IF strpos(s, ',') > 0 THEN
    s := replace(replace(s, '.', ''), ',', '.');
  END IF;
  IF s !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
    RETURN NULL;
  END IF;
  RETURN s::numeric;
END $$;

-- The number the ledger compares for a dotted classification: its first
-- character, a decimal point, the rest without points (1.01.02 is 1.0102);
-- 0 when that is no number.
CREATE FUNCTION zefra.erpdb_classificacao_numero(p text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE s text;
BEGIN
  IF p IS NULL THEN RETURN NULL; END IF;
  IF p = '' THEN RETURN 0; END IF;
  s := substr(p, 1, 1) || '.' || replace(substr(p, 2), '.', '');
  IF right(s, 1) = '.' THEN s := left(s, -1); END IF;
  IF s !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$' THEN RETURN 0; END IF;
  RETURN s::numeric;
END $$;

CREATE FUNCTION zefra__pkg_zefra.get_empresa() RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT round(coalesce(zefra.erpdb_texto_numero(zefra.erpdb_sessao('EMPRESA')), 0))
   WHERE zefra.erpdb_sessao('EMPRESA') IS NOT NULL
$$;

CREATE FUNCTION zefra__pkg_zefra.set_empresa(p_empresa numeric) RETURNS void
LANGUAGE sql AS $$
  SELECT zefra.erpdb_define_sessao('EMPRESA', round(p_empresa)::text)
$$;

-- The user the connection acts as: the logged-in one, else the
-- installation's default user.
CREATE FUNCTION zefra__pkg_zefra.usuario_sessao() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT coalesce(zefra.erpdb_sessao('USER'),
                  (SELECT usuario_padrao FROM zefra.instalacao LIMIT 1))
$$;

CREATE VIEW zefra.empresas_permitidas AS
  SELECT codigo_empresa FROM zefra.empresas_permitidas_usuario
   WHERE usuario = zefra__pkg_zefra.usuario_sessao();

CREATE FUNCTION zefra.set_nls_parameters() RETURNS void LANGUAGE sql AS $$
  SELECT zefra.erpdb_define_sessao('NLS_NUMERIC_CHARACTERS', ',.')
$$;

CREATE FUNCTION zefra_fis__pkg_razao_contabil.set_saldo_atual(p_saldo numeric, p_outro numeric)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO pg_temp.ora_session (name, value) VALUES ('SALDO_ATUAL', p_saldo::text)
    ON CONFLICT (name) DO UPDATE SET value = excluded.value;
END $$;

CREATE FUNCTION zefra_fis__pkg_conta_contabil.possui_filhos(p_codigo numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN p_codigo IS NULL THEN NULL ELSE coalesce(
    (SELECT CASE WHEN EXISTS (SELECT 1 FROM zefra_fis.conta_contabil f
                               WHERE f.codigo_empresa = c.codigo_empresa
                                 AND f.classificacao > c.classificacao || '.'
                                 AND f.classificacao < c.classificacao || '/')
                 THEN 1 ELSE 0 END
       FROM zefra_fis.conta_contabil c WHERE c.codigo_conta_contabil = p_codigo
      LIMIT 1), 0) END
$$;

-- Level of a dotted classification: its number of segments.
CREATE FUNCTION zefra_fis__pkg_conta_contabil.nivel(p text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT 1 + length(c) - length(replace(c, '.', ''))
    FROM (SELECT nullif(btrim(p, E' \t\r\n\f\v'), '') c) t WHERE c IS NOT NULL
$$;

-- Length of the parent's prefix inside a classification (up to, without,
-- the last point); 0 for a first-level one.
CREATE FUNCTION zefra_fis__pkg_conta_contabil.classificacao(p text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN strpos(c, '.') = 0 THEN 0
              ELSE octet_length(c) - strpos(reverse(c), '.') END
    FROM (SELECT btrim(p, E' \t\r\n\f\v') c) t WHERE p IS NOT NULL
$$;

CREATE FUNCTION zefra_mat.descricao_objeto_custo(p_codigo numeric) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT descricao FROM zefra_ger.objeto_custo WHERE codigo_objeto_custo = p_codigo
$$;

-- Name of the bank account, customer or supplier behind an analytic code.
CREATE FUNCTION zefra_fis__pkg_lancamento_contabil.descricao_analitica(p_origem text,
                                                                      p_codigo numeric)
RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE o text := btrim(p_origem, E' \t\r\n\f\v');
BEGIN
  IF p_origem IS NULL OR p_codigo IS NULL THEN RETURN NULL; END IF;
  IF o = 'DAB' THEN
    RETURN (SELECT nome FROM zefra_fin.conta_corrente WHERE numero_conta = trunc(p_codigo));
  ELSIF o IN ('DAC', 'AC') THEN
    RETURN (SELECT razao_social FROM zefra_fin.cliente WHERE codigo_cliente = trunc(p_codigo));
  ELSIF o IN ('DAF', 'AF') THEN
    RETURN (SELECT razao_social FROM zefra_mat.fornecedor WHERE codigo_fornecedor = trunc(p_codigo));
  END IF;
  RETURN NULL;
END $$;

-- The opposite side of an item, leaving out the accounts listed under
-- IN-list key 99: nothing left gives NULL, one value gives it as text,
-- several give 'DIVERSOS'. Only items whose account exists count.
-- Every item of one side of an entry has the same answer, and a statement
-- meets an entry's items one after the other (they are stored together) and
-- asks for the account and then the cost object: one read of the entry
-- answers them all, kept in the session's settings for the rest of the
-- client's statement (which reads one state of the data).
CREATE FUNCTION zefra_fis__pkg_lancamento_contabil.erpdb_contra_partida(
  p_lancamento numeric, p_item numeric, p_objeto boolean) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_chave text;
  v_texto text;
  v_lado text;
  r record;
BEGIN
  IF p_lancamento IS NULL OR p_item IS NULL THEN RETURN NULL; END IF;
  v_chave := statement_timestamp()::text || '/' || trunc(p_lancamento)::text;
  IF current_setting('erpdb.contra_chave', true) IS DISTINCT FROM v_chave THEN
    SELECT ',' || string_agg(o.id_item_lancamento::text, ',') FILTER (WHERE o.tipo = 'D') || ','
             AS debitos,
           ',' || string_agg(o.id_item_lancamento::text, ',') FILTER (WHERE o.tipo = 'C') || ','
             AS creditos,
           min(c.conta) FILTER (WHERE o.tipo = 'D') AS cd_min,
           max(c.conta) FILTER (WHERE o.tipo = 'D') AS cd_max,
           min(c.conta) FILTER (WHERE o.tipo = 'C') AS cc_min,
           max(c.conta) FILTER (WHERE o.tipo = 'C') AS cc_max,
           min(o.codigo_objeto_custo)
             FILTER (WHERE o.tipo = 'D' AND c.codigo_conta_contabil IS NOT NULL) AS od_min,
           max(o.codigo_objeto_custo)
             FILTER (WHERE o.tipo = 'D' AND c.codigo_conta_contabil IS NOT NULL) AS od_max,
           min(o.codigo_objeto_custo)
             FILTER (WHERE o.tipo = 'C' AND c.codigo_conta_contabil IS NOT NULL) AS oc_min,
           max(o.codigo_objeto_custo)
             FILTER (WHERE o.tipo = 'C' AND c.codigo_conta_contabil IS NOT NULL) AS oc_max
      INTO r
      FROM zefra_fis.item_lancamento_contabil o
      LEFT JOIN zefra_fis.conta_contabil c
        ON c.codigo_conta_contabil = o.codigo_conta_contabil
       AND NOT EXISTS (SELECT 1 FROM pg_temp.clausula_in ci
                        WHERE ci.chave = 99 AND ci.numero = c.conta)
     WHERE o.id_lancamento_contabil = trunc(p_lancamento);
    -- A debit's counterpart is the credits' side, a credit's the debits'.
    PERFORM set_config('erpdb.contra_chave', v_chave, false),
            set_config('erpdb.contra_debitos', coalesce(r.debitos, ''), false),
            set_config('erpdb.contra_creditos', coalesce(r.creditos, ''), false),
            set_config('erpdb.contra_conta_d', coalesce('v' || CASE WHEN r.cc_min <> r.cc_max
              THEN 'DIVERSOS' ELSE r.cc_min::text END, ''), false),
            set_config('erpdb.contra_conta_c', coalesce('v' || CASE WHEN r.cd_min <> r.cd_max
              THEN 'DIVERSOS' ELSE r.cd_min::text END, ''), false),
            set_config('erpdb.contra_objeto_d', coalesce('v' || CASE WHEN r.oc_min <> r.oc_max
              THEN 'DIVERSOS' ELSE r.oc_min::text END, ''), false),
            set_config('erpdb.contra_objeto_c', coalesce('v' || CASE WHEN r.od_min <> r.od_max
              THEN 'DIVERSOS' ELSE r.od_min::text END, ''), false);
  END IF;
  v_texto := ',' || trunc(p_item)::text || ',';
  IF position(v_texto IN current_setting('erpdb.contra_debitos')) > 0 THEN
    v_lado := 'd';
  ELSIF position(v_texto IN current_setting('erpdb.contra_creditos')) > 0 THEN
    v_lado := 'c';
  ELSE
    RETURN NULL;  -- not an item of the entry
  END IF;
  v_texto := current_setting(CASE WHEN p_objeto THEN 'erpdb.contra_objeto_'
                                  ELSE 'erpdb.contra_conta_' END || v_lado);
  RETURN CASE WHEN v_texto = '' THEN NULL ELSE substr(v_texto, 2) END;
END $$;

CREATE FUNCTION zefra_fis__pkg_lancamento_contabil.contra_partida(p_lancamento numeric,
                                                                 p_item numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT zefra_fis__pkg_lancamento_contabil.erpdb_contra_partida(p_lancamento, p_item, false)
$$;

CREATE FUNCTION zefra_fis__pkg_lancamento_contabil.contra_partida_obj_custo(p_lancamento numeric,
                                                                           p_item numeric)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT zefra_fis__pkg_lancamento_contabil.erpdb_contra_partida(p_lancamento, p_item, true)
$$;

-- Released closing days of the company from the date's day on that still
-- wait for reprocessing, as 'dd/mm/yyyy, dd/mm/yyyy'; NULL when none.
CREATE FUNCTION zefra_fis__pkg_contabilizacao.verifica_liberacao(p_empresa numeric,
                                                                p_data timestamp)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT string_agg(to_char(d, 'DD/MM/YYYY'), ', ' ORDER BY d)
    FROM (SELECT DISTINCT date_trunc('day', data) d FROM zefra_fis.liberacao_fechamento
           WHERE codigo_empresa = p_empresa
             AND (p_data IS NULL OR data >= date_trunc('day', p_data))
             AND reprocessado = 0) t
   WHERE p_empresa IS NOT NULL
$$;

-- The user's message for an error: that of the longest known code found in
-- the text, else the text itself.
CREATE FUNCTION zefra__pkg_erro.mensagem_erro(p text) RETURNS text LANGUAGE sql STABLE AS $$
  SELECT coalesce((SELECT mensagem FROM zefra.mensagem_erro
                    WHERE strpos(p, codigo) > 0
                    ORDER BY length(codigo) DESC, codigo LIMIT 1), p)
$$;

-- What the online posting check finds wrong in a company's entries of a
-- period, in the order they are recorded.
CREATE FUNCTION zefra_fis__pkg_contabilizacao.erpdb_problemas(p_empresa numeric, p_de date,
                                                             p_ate date)
RETURNS TABLE (chave numeric, especie text, descricao text) LANGUAGE sql STABLE AS $$
  WITH l AS (
    SELECT l.id_lancamento_contabil id,
           sum(CASE i.tipo WHEN 'D' THEN i.valor ELSE 0 END) d,
           sum(CASE i.tipo WHEN 'C' THEN i.valor ELSE 0 END) c,
           sum(zefra_fis__pkg_conta_contabil.possui_filhos(i.codigo_conta_contabil)) filhos
      FROM zefra_fis.lancamento_contabil l
      JOIN zefra_fis.item_lancamento_contabil i
        ON i.id_lancamento_contabil = l.id_lancamento_contabil
     WHERE l.codigo_empresa = p_empresa AND l.data >= p_de AND l.data < p_ate + 1
     GROUP BY l.id_lancamento_contabil)
  SELECT id, especie, descricao FROM (
    SELECT id, 1 k, 'LANCAMENTO' especie,
           'Lançamento não fecha: débitos ' || trunc(d)::text || ',' ||
           lpad(((d * 100) % 100)::int::text, 2, '0') || ' e créditos ' || trunc(c)::text ||
           ',' || lpad(((c * 100) % 100)::int::text, 2, '0') || '.' descricao
      FROM l WHERE d <> c
    UNION ALL
    SELECT id, 2, 'CONTA', 'Lançamento em conta sintética (conta com subcontas).'
      FROM l WHERE filhos > 0) t
  ORDER BY id, k
$$;

-- Online posting check of a company's entries in a period: every entry must
-- balance and post only to accounts without children. What fails becomes
-- the session's pending inconsistencies and the call raises an error with
-- the marker CTB_ONLINE. The error undoes every write of the call, so the
-- pending period is kept in the session's sequences, which no rollback
-- undoes, and the problems are read again when recorded.
CREATE FUNCTION zefra_fis__pkg_contabilizacao.ctb_online(p_empresa numeric, p_de timestamp,
                                                        p_ate timestamp)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE n bigint;
BEGIN
  IF p_de IS NULL OR p_ate IS NULL THEN
    RAISE EXCEPTION 'ORA-01858: a date argument is missing';
  END IF;
  PERFORM zefra.erp_session_setup();
  PERFORM setval('pg_temp.erpdb_pendente_empresa', 0);
  SELECT count(*) INTO n
    FROM zefra_fis__pkg_contabilizacao.erpdb_problemas(p_empresa, p_de::date, p_ate::date);
  IF n > 0 THEN
    PERFORM setval('pg_temp.erpdb_pendente_de', p_de::date - date '1900-01-01');
    PERFORM setval('pg_temp.erpdb_pendente_ate', p_ate::date - date '1900-01-01');
    PERFORM setval('pg_temp.erpdb_pendente_empresa', (round(p_empresa) + 1)::bigint);
    RAISE EXCEPTION 'ORA-20100: CTB_ONLINE - Contabilização com % inconsistência(s).', n;
  END IF;
  RETURN 0;
END $$;

CREATE FUNCTION zefra_fis__pkg_inconsistencia_contabil.grava_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_empresa numeric;
  v_de date;
  v_ate date;
BEGIN
  PERFORM zefra.erp_session_setup();
  SELECT last_value - 1 INTO v_empresa FROM pg_temp.erpdb_pendente_empresa;
  IF v_empresa < 0 THEN RETURN; END IF;
  SELECT date '1900-01-01' + last_value::int INTO v_de FROM pg_temp.erpdb_pendente_de;
  SELECT date '1900-01-01' + last_value::int INTO v_ate FROM pg_temp.erpdb_pendente_ate;
  INSERT INTO zefra_fis.inconsistencia_contabilizacao
    (codigo_empresa, data, chave, especie, documento, descricao_erro)
  SELECT l.codigo_empresa, l.data, p.chave, p.especie, l.documento, p.descricao
    FROM zefra_fis__pkg_contabilizacao.erpdb_problemas(v_empresa, v_de, v_ate)
         WITH ORDINALITY p
    JOIN zefra_fis.lancamento_contabil l ON l.id_lancamento_contabil = p.chave
   ORDER BY p.ordinality;
END $$;

CREATE FUNCTION zefra_fis__pkg_inconsistencia_contabil.zera_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM zefra.erp_session_setup();
  PERFORM setval('pg_temp.erpdb_pendente_empresa', 0);
END $$;

-- The creation history of the source document of an integration id, one row
-- per entry it produced.
CREATE FUNCTION zefra_fis__pkg_integracao_contabil.ppl_hist_lancamento_contabil(p_id numeric)
RETURNS TABLE (id_lancamento_contabil numeric, data timestamp(0), usuario text, sub_origem text)
LANGUAGE sql STABLE ROWS 2 AS $$
  SELECT h.id_lancamento_contabil, h.data, nullif(h.usuario, ''), nullif(h.sub_origem, '')
    FROM zefra_fis.hist_integracao_contabil h
   WHERE h.id_integracao_contabil = p_id
   ORDER BY h.id_lancamento_contabil
$$;

-- The cost objects that have attribute one, two or three (`p_n`), of code
-- `p_codigo` unless it is 0 or NULL.
CREATE FUNCTION zefra_fis__pkg_razao_contabil.erpdb_objetos_atributo(p_n int, p_codigo numeric)
RETURNS numeric[] LANGUAGE sql STABLE AS $$
  SELECT coalesce(array_agg(oc.codigo_objeto_custo), '{}')
    FROM zefra_ger.objeto_custo oc
    LEFT JOIN zefra_ger.atributo_um_objeto_custo a1
      ON p_n = 1 AND a1.id_atributo_um_objeto_custo = oc.id_atributo_um_objeto_custo
    LEFT JOIN zefra_ger.atributo_dois_objeto_custo a2
      ON p_n = 2 AND a2.id_atributo_dois_objeto_custo = oc.id_atributo_dois_objeto_custo
    LEFT JOIN zefra_ger.atributo_tres_objeto_custo a3
      ON p_n = 3 AND a3.id_atributo_tres_objeto_custo = oc.id_atributo_tres_objeto_custo
   WHERE CASE p_n
           WHEN 1 THEN a1.id_atributo_um_objeto_custo IS NOT NULL
                       AND (coalesce(p_codigo, 0) = 0 OR a1.codigo_atributo_um_objeto = p_codigo)
           WHEN 2 THEN a2.id_atributo_dois_objeto_custo IS NOT NULL
                       AND (coalesce(p_codigo, 0) = 0 OR a2.codigo_atributo_dois_objeto = p_codigo)
           WHEN 3 THEN a3.id_atributo_tres_objeto_custo IS NOT NULL
                       AND (coalesce(p_codigo, 0) = 0 OR a3.codigo_atributo_tres_objeto = p_codigo)
         END
$$;

-- The opening balance of the ledger: debit minus credit, before the date's
-- day, of what the arguments select (account number from/to, date, branch
-- id + 1, cost object from/to, analytic origin, analytic code from/to,
-- include descendant objects, classification number from/to, company,
-- attribute codes one to three, attribute switches one to three). Whole
-- months come from the monthly balances, the date's own month from its
-- items. The statement is planned for the arguments of each call, so every
-- read is an index seek.
CREATE FUNCTION zefra_fis__pkg_razao_contabil.saldo_anterior(
  p_conta numeric, p_conta2 numeric, p_data timestamp, p_filial numeric,
  p_objeto numeric, p_objeto2 numeric, p_origem text, p_analitico numeric,
  p_analitico2 numeric, p_incluir_filhos numeric, p_classificacao numeric,
  p_classificacao2 numeric, p_empresa numeric, p_codigo_atributo1 numeric,
  p_codigo_atributo2 numeric, p_codigo_atributo3 numeric, p_atributo1 numeric,
  p_atributo2 numeric, p_atributo3 numeric)
RETURNS numeric LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_dia timestamp;
  v_mes timestamp;
  v_conta numeric := p_conta;
  v_conta2 numeric := p_conta2;
  v_origem text := nullif(p_origem, '');
  v_objetos numeric[];
  v_filtra boolean := false;
  v_zero boolean := true;
  v_atributo numeric[];
  v_total numeric;
  v_itens numeric := 0;
BEGIN
  IF p_data IS NULL THEN RETURN NULL; END IF;
  v_dia := date_trunc('day', p_data);
  v_mes := date_trunc('month', p_data);
  -- Account 0 to 0 is how a caller says "any account".
  IF v_conta = 0 AND v_conta2 = 0 THEN
    v_conta := NULL;
    v_conta2 := NULL;
  END IF;
  IF p_objeto IS NOT NULL OR p_objeto2 IS NOT NULL THEN
    IF coalesce(p_incluir_filhos, 0) = 1 THEN
      WITH RECURSIVE t(codigo) AS (
        SELECT codigo_objeto_custo FROM zefra_ger.objeto_custo
         WHERE (p_objeto IS NULL OR codigo_objeto_custo >= p_objeto)
           AND (p_objeto2 IS NULL OR codigo_objeto_custo <= p_objeto2)
        UNION
        SELECT f.codigo_objeto_custo FROM zefra_ger.objeto_custo f
          JOIN t ON f.codigo_objeto_custo_pai = t.codigo)
      SELECT coalesce(array_agg(codigo), '{}') INTO v_objetos FROM t;
    ELSE
      SELECT coalesce(array_agg(codigo_objeto_custo), '{}') INTO v_objetos
        FROM zefra_ger.objeto_custo
       WHERE (p_objeto IS NULL OR codigo_objeto_custo >= p_objeto)
         AND (p_objeto2 IS NULL OR codigo_objeto_custo <= p_objeto2);
    END IF;
    v_filtra := true;
    v_zero := (p_objeto IS NULL OR p_objeto <= 0) AND (p_objeto2 IS NULL OR p_objeto2 >= 0);
  END IF;
  -- A switch at 1 keeps only objects with that attribute (with the code
  -- unless it is 0); any other value does not restrict.
  FOR n IN 1..3 LOOP
    IF (ARRAY[p_atributo1, p_atributo2, p_atributo3])[n] = 1 THEN
      v_atributo := zefra_fis__pkg_razao_contabil.erpdb_objetos_atributo(
        n, (ARRAY[p_codigo_atributo1, p_codigo_atributo2, p_codigo_atributo3])[n]);
      v_objetos := CASE WHEN v_filtra THEN ARRAY(SELECT unnest(v_objetos) INTERSECT
                                                 SELECT unnest(v_atributo))
                        ELSE v_atributo END;
      v_filtra := true;
      v_zero := false;
    END IF;
  END LOOP;

  EXECUTE $q$
    WITH empresas AS (
      SELECT round($1) codigo WHERE $1 IS NOT NULL
      UNION ALL
      SELECT codigo_empresa FROM zefra_fis.empresa WHERE $1 IS NULL),
    contas AS (
      SELECT codigo_conta_contabil codigo FROM zefra_fis.conta_contabil
       WHERE ($2 IS NULL OR conta >= $2) AND ($3 IS NULL OR conta <= $3)
         AND ($4 IS NULL OR zefra.erpdb_classificacao_numero(classificacao) >= $4)
         AND ($5 IS NULL OR zefra.erpdb_classificacao_numero(classificacao) <= $5)),
    filiais AS (
      SELECT round($6) - 1 codigo WHERE $6 IS NOT NULL
      UNION
      SELECT 0 WHERE $6 IS NULL
      UNION
      SELECT id_filial FROM zefra_fis.filial WHERE $6 IS NULL)
    SELECT coalesce(sum(s.debito - s.credito), 0)
      FROM zefra_fis.saldo_conta s
     WHERE s.codigo_empresa IN (SELECT codigo FROM empresas)
       AND s.codigo_conta_contabil IN (SELECT codigo FROM contas)
       AND s.id_filial IN (SELECT codigo FROM filiais)
       AND s.data < $7
       AND ($8 IS NULL OR s.origem_analitica = $8)
       AND ($9 IS NULL OR s.codigo_analitico >= $9)
       AND ($10 IS NULL OR s.codigo_analitico <= $10)
       AND (NOT $11 OR CASE WHEN s.codigo_objeto_custo = 0 THEN $12
                            ELSE s.codigo_objeto_custo = ANY ($13) END)
  $q$ INTO v_total
  USING p_empresa, v_conta, v_conta2, p_classificacao, p_classificacao2, p_filial, v_mes,
        v_origem, p_analitico, p_analitico2, v_filtra, v_zero, v_objetos;

  IF v_mes < v_dia THEN
    EXECUTE $q$
      WITH empresas AS (
        SELECT round($1) codigo WHERE $1 IS NOT NULL
        UNION ALL
        SELECT codigo_empresa FROM zefra_fis.empresa WHERE $1 IS NULL),
      contas AS (
        SELECT codigo_conta_contabil codigo FROM zefra_fis.conta_contabil
         WHERE ($2 IS NULL OR conta >= $2) AND ($3 IS NULL OR conta <= $3)
           AND ($4 IS NULL OR zefra.erpdb_classificacao_numero(classificacao) >= $4)
           AND ($5 IS NULL OR zefra.erpdb_classificacao_numero(classificacao) <= $5)),
      filiais AS (
        SELECT round($6) - 1 codigo WHERE $6 IS NOT NULL
        UNION
        SELECT 0 WHERE $6 IS NULL
        UNION
        SELECT id_filial FROM zefra_fis.filial WHERE $6 IS NULL)
      SELECT coalesce(sum(CASE WHEN i.tipo = 'D' THEN i.valor ELSE -i.valor END), 0)
        FROM zefra_fis.item_lancamento_contabil i
       WHERE i.empresa_lancamento IN (SELECT codigo FROM empresas)
         AND i.codigo_conta_contabil IN (SELECT codigo FROM contas)
         AND coalesce(i.id_filial, 0) IN (SELECT codigo FROM filiais)
         AND i.data_lancamento >= $7 AND i.data_lancamento < $14
         AND ($8 IS NULL OR coalesce(i.origem_analitica, '.') = $8)
         AND ($9 IS NULL OR coalesce(i.codigo_analitico, 0) >= $9)
         AND ($10 IS NULL OR coalesce(i.codigo_analitico, 0) <= $10)
         AND (NOT $11 OR CASE WHEN coalesce(i.codigo_objeto_custo, 0) = 0 THEN $12
                              ELSE i.codigo_objeto_custo = ANY ($13) END)
    $q$ INTO v_itens
    USING p_empresa, v_conta, v_conta2, p_classificacao, p_classificacao2, p_filial, v_mes,
          v_origem, p_analitico, p_analitico2, v_filtra, v_zero, v_objetos, v_dia;
  END IF;
  RETURN v_total + v_itens;
END $$;

-- Role passwords: checked here, in the owner's rights, because no one else
-- may read the hashes.
CREATE FUNCTION zefra.erpdb_confere_role(p_role text, p_password text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  v_role text := upper(btrim(p_role, E' \t\r\n\f\v'));
  v_hash text;
BEGIN
  SELECT hash INTO v_hash FROM zefra.role_password WHERE role = v_role;
  IF v_hash IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = '42704',
      MESSAGE = format('ORA-01919: role ''%s'' does not exist', v_role);
  END IF;
  IF p_password IS NULL OR zefra.crypt(p_password, v_hash) <> v_hash THEN
    RAISE EXCEPTION USING ERRCODE = '28P01',
      MESSAGE = format('ORA-01979: missing or invalid password for role ''%s''', v_role);
  END IF;
END $$;

-- Checks the role's password and records the role as the session's; the
-- caller then takes it with SET ROLE.
CREATE FUNCTION zefra.ora_set_role(p_role text, p_password text) RETURNS boolean
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM zefra.erpdb_confere_role(p_role, p_password);
  PERFORM zefra.erp_session_setup();
  PERFORM zefra.erpdb_define_sessao('ROLE', upper(btrim(p_role, E' \t\r\n\f\v')));
  RETURN true;
END $$;

-- Oracle's own form: the text after SET ROLE, 'ROLE IDENTIFIED BY pw' with
-- the password bare or quoted as an identifier, so that a block can bind
-- the password. Takes the role when the password is right.
CREATE FUNCTION dbms_session.set_role(p_role_cmd text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  m text[];
  v_password text;
BEGIN
  m := regexp_match(p_role_cmd,
                    '^[ \t\r\n]*([^ \t\r\n]+)[ \t\r\n]+IDENTIFIED[ \t\r\n]+BY[ \t\r\n]+(.*?)[ \t\r\n]*$',
                    'i');
  IF m IS NULL THEN
    RAISE EXCEPTION 'ORA-00922: missing or invalid option';
  END IF;
  v_password := m[2];
  IF left(v_password, 1) = '"' THEN
    IF length(v_password) < 3 OR right(v_password, 1) <> '"'
       OR strpos(substr(v_password, 2, length(v_password) - 2), '"') > 0 THEN
      RAISE EXCEPTION 'ORA-00922: missing or invalid option';
    END IF;
    v_password := substr(v_password, 2, length(v_password) - 2);
  ELSIF v_password = '' OR v_password ~ '[ \t\r\n"]' THEN
    RAISE EXCEPTION 'ORA-00922: missing or invalid option';
  END IF;
  PERFORM zefra.ora_set_role(m[1], v_password);
  PERFORM set_config('role', lower(m[1]), false);
END $$;
)sql";

// The items carry their entry's date and company; the monthly balances
// follow every insert, update and delete of items and entries.
const char* const kTriggers = R"sql(
CREATE FUNCTION zefra_fis.erpdb_item_copia_lancamento() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  SELECT l.data, l.codigo_empresa INTO NEW.data_lancamento, NEW.empresa_lancamento
    FROM zefra_fis.lancamento_contabil l
   WHERE l.id_lancamento_contabil = NEW.id_lancamento_contabil;
  IF NOT FOUND THEN
    NEW.data_lancamento := NULL;
    NEW.empresa_lancamento := NULL;
  END IF;
  RETURN NEW;
END $$;

CREATE FUNCTION zefra_fis.erpdb_movimento(i zefra_fis.item_lancamento_contabil, sinal numeric)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF i.data_lancamento IS NULL OR i.empresa_lancamento IS NULL THEN RETURN; END IF;
  INSERT INTO zefra_fis.saldo_conta AS s
  VALUES (i.empresa_lancamento, i.codigo_conta_contabil, coalesce(i.id_filial, 0),
          date_trunc('month', i.data_lancamento), coalesce(i.codigo_objeto_custo, 0),
          coalesce(i.origem_analitica, '.'), coalesce(i.codigo_analitico, 0),
          CASE i.tipo WHEN 'D' THEN sinal * i.valor ELSE 0 END,
          CASE i.tipo WHEN 'C' THEN sinal * i.valor ELSE 0 END)
  ON CONFLICT (codigo_empresa, codigo_conta_contabil, id_filial, data, codigo_objeto_custo,
               origem_analitica, codigo_analitico)
  DO UPDATE SET debito = s.debito + excluded.debito, credito = s.credito + excluded.credito;
END $$;

CREATE FUNCTION zefra_fis.erpdb_item_saldo() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    PERFORM zefra_fis.erpdb_movimento(OLD, -1);
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    PERFORM zefra_fis.erpdb_movimento(NEW, 1);
  END IF;
  RETURN NULL;
END $$;

CREATE TRIGGER erpdb_item_bi BEFORE INSERT OR UPDATE ON zefra_fis.item_lancamento_contabil
  FOR EACH ROW EXECUTE FUNCTION zefra_fis.erpdb_item_copia_lancamento();

CREATE TRIGGER erpdb_item_ai AFTER INSERT OR DELETE ON zefra_fis.item_lancamento_contabil
  FOR EACH ROW EXECUTE FUNCTION zefra_fis.erpdb_item_saldo();

-- Only a change of what the balances are keyed on or count moves movement.
CREATE TRIGGER erpdb_item_au AFTER UPDATE ON zefra_fis.item_lancamento_contabil
  FOR EACH ROW WHEN (
    (NEW.codigo_conta_contabil, NEW.id_filial, NEW.tipo, NEW.valor, NEW.codigo_objeto_custo,
     NEW.origem_analitica, NEW.codigo_analitico, NEW.data_lancamento, NEW.empresa_lancamento)
    IS DISTINCT FROM
    (OLD.codigo_conta_contabil, OLD.id_filial, OLD.tipo, OLD.valor, OLD.codigo_objeto_custo,
     OLD.origem_analitica, OLD.codigo_analitico, OLD.data_lancamento, OLD.empresa_lancamento))
  EXECUTE FUNCTION zefra_fis.erpdb_item_saldo();

-- A new, renumbered, moved or re-dated entry takes its items along: the
-- items' own trigger copies the entry's values and moves their movement.
CREATE FUNCTION zefra_fis.erpdb_lancamento_itens() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    DELETE FROM zefra_fis.item_lancamento_contabil
     WHERE id_lancamento_contabil = OLD.id_lancamento_contabil;
    RETURN NULL;
  END IF;
  IF TG_OP = 'UPDATE' AND NEW.id_lancamento_contabil IS DISTINCT FROM OLD.id_lancamento_contabil
  THEN
    UPDATE zefra_fis.item_lancamento_contabil
       SET id_lancamento_contabil = NEW.id_lancamento_contabil
     WHERE id_lancamento_contabil = OLD.id_lancamento_contabil;
  END IF;
  UPDATE zefra_fis.item_lancamento_contabil
     SET id_lancamento_contabil = id_lancamento_contabil
   WHERE id_lancamento_contabil = NEW.id_lancamento_contabil
     AND (data_lancamento, empresa_lancamento) IS DISTINCT FROM (NEW.data, NEW.codigo_empresa);
  RETURN NULL;
END $$;

CREATE TRIGGER erpdb_lancamento_aiud AFTER INSERT OR UPDATE OR DELETE
  ON zefra_fis.lancamento_contabil
  FOR EACH ROW EXECUTE FUNCTION zefra_fis.erpdb_lancamento_itens();
)sql";

}  // namespace erpdb::pg
