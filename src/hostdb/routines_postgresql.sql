-- Server routines of the host database on PostgreSQL. Blocks end with a line holding only "/".
-- {{NAME}} marks a statement shared with the SQLite functions (routines_sql.cpp); its :p_x
-- parameters are the variables p_x of the function.
-- Routines of a package A.PKG.R are functions a.pkg__r; procedures are functions returning a
-- number. Helpers that portable SQL calls unqualified live in public.

-- The server clock: the engine's local time, in whole seconds, plus the installation's offset.
CREATE FUNCTION vorta.sysdate() RETURNS timestamp LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    v_segundos bigint;
BEGIN
    {{DIFERENCA_HORARIO}} INTO v_segundos;
    RETURN date_trunc('second', clock_timestamp()::timestamp) + make_interval(secs => v_segundos);
END $$
/
CREATE FUNCTION vorta.uid() RETURNS bigint LANGUAGE sql STABLE AS $$
    SELECT oid::bigint FROM pg_catalog.pg_roles WHERE rolname = current_user
$$
/
CREATE FUNCTION vorta.permissao_empresa(p_codigo_empresa numeric) RETURNS integer LANGUAGE plpgsql STABLE AS $$
DECLARE
    p_usuario text := upper(current_user);
    v_permitida integer;
BEGIN
    IF p_codigo_empresa IS NULL THEN
        RETURN 0;
    END IF;
    {{EMPRESA_PERMITIDA}} INTO v_permitida;
    RETURN v_permitida;
END $$
/
-- The session's company lives in the setting vorta.empresa of the connection.
CREATE FUNCTION vorta.pkg_vorta__set_empresa(p_codigo_empresa numeric) RETURNS bigint LANGUAGE plpgsql AS $$
BEGIN
    IF p_codigo_empresa IS NULL THEN
        RAISE EXCEPTION 'Código da empresa não informado.' USING ERRCODE = '22004';
    END IF;
    IF p_codigo_empresa <> trunc(p_codigo_empresa) THEN
        RAISE EXCEPTION 'Código de empresa inválido: %.', p_codigo_empresa USING ERRCODE = '22023';
    END IF;
    PERFORM set_config('vorta.empresa', p_codigo_empresa::bigint::text, false);
    RETURN p_codigo_empresa::bigint;
END $$
/
-- Without a company set: the lowest company the user may work for, else 1.
CREATE FUNCTION vorta.pkg_vorta__get_empresa() RETURNS bigint LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_empresa text := current_setting('vorta.empresa', true);
    p_usuario text := upper(current_user);
    v_padrao bigint;
BEGIN
    IF coalesce(v_empresa, '') <> '' THEN
        RETURN v_empresa::bigint;
    END IF;
    {{EMPRESA_PADRAO}} INTO v_padrao;
    RETURN v_padrao;
END $$
/
CREATE FUNCTION vorta.set_nls_parameters() RETURNS integer LANGUAGE sql IMMUTABLE AS $$
    SELECT 1
$$
/
CREATE FUNCTION vorta.so_numero(p_texto text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT nullif(regexp_replace(p_texto, '[^0-9]', '', 'g'), '')
$$
/
CREATE FUNCTION vorta.so_numero(p_numero numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT vorta.so_numero(p_numero::text)
$$
/
CREATE FUNCTION vorta.pkg_erro__mensagem_erro(p_mensagem text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        {{MENSAGEM_ERRO_CASOS}}
        ELSE p_mensagem
    END
$$
/
CREATE FUNCTION vorta_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_linhas integer;
BEGIN
    {{ZERA_INCONSISTENCIAS}};
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    RETURN v_linhas;
END $$
/
-- The inconsistencies stay as recorded; gives how many there are.
CREATE FUNCTION vorta_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    v_linhas integer;
BEGIN
    {{CONTA_INCONSISTENCIAS}} INTO v_linhas;
    RETURN v_linhas;
END $$
/
-- The statements compare key columns with bigint variables, not with the numeric parameter: a
-- numeric value would cast the column and leave its index unused.
CREATE FUNCTION vorta_ven.pkg_romaneio__ajusta_sequencia_pedidos(p_numero_romaneio numeric) RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    p_romaneio bigint;
    v_linhas integer;
BEGIN
    IF p_numero_romaneio IS NULL THEN
        RAISE EXCEPTION 'Romaneio não informado.' USING ERRCODE = '22004';
    END IF;
    IF p_numero_romaneio <> trunc(p_numero_romaneio) THEN
        RAISE EXCEPTION 'Número inteiro inválido: ''%''.', p_numero_romaneio USING ERRCODE = '22023';
    END IF;
    p_romaneio := p_numero_romaneio;
    {{AJUSTA_SEQUENCIA}};
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    RETURN v_linhas;
END $$
/
-- Undoes an import: 1 when undone; 0 when refused because one of its manifests has already been
-- shipped, the reason then being recorded on the import and in its inconsistencies.
CREATE FUNCTION vorta_ven.pkg_romaneio__desfazer_roteirizados(p_retorno numeric) RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    p_id_retorno_roteirizador bigint;
    v_existe bigint;
    p_romaneio bigint;
    p_motivo text;
BEGIN
    IF p_retorno IS NULL THEN
        RAISE EXCEPTION 'Retorno do roteirizador não informado.' USING ERRCODE = '22004';
    END IF;
    IF p_retorno <> trunc(p_retorno) THEN
        RAISE EXCEPTION 'Número inteiro inválido: ''%''.', p_retorno USING ERRCODE = '22023';
    END IF;
    p_id_retorno_roteirizador := p_retorno;
    {{RETORNO_EXISTE}} INTO v_existe;
    IF v_existe = 0 THEN
        RAISE EXCEPTION 'Retorno do roteirizador % não encontrado.', p_id_retorno_roteirizador USING ERRCODE = 'P0002';
    END IF;
    {{ROMANEIO_EXPEDIDO}} INTO p_romaneio;
    IF p_romaneio IS NOT NULL THEN
        p_motivo := replace({{MOTIVO_RECUSA}}, '%1', p_romaneio::text);
        {{RECUSA_DESFAZER}}
        RETURN 0;
    END IF;
    {{DESFAZ_RETORNO}}
    RETURN 1;
END $$
/
-- bigint, like the column, so that the lookup uses its index.
CREATE FUNCTION vorta_ven.pkg_entidade__telefone_entidade(p_id_entidade bigint, p_tipo text DEFAULT NULL) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    v_numero text;
BEGIN
    {{TELEFONE_ENTIDADE}} INTO v_numero;
    RETURN v_numero;
END $$
/
-- Helpers of portable SQL, under the same names as on SQLite.
CREATE FUNCTION public.trunc_dia(p_data timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT date_trunc('day', p_data)
$$
/
CREATE FUNCTION public.add_dias(p_data timestamp, p_dias numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
    SELECT p_data + make_interval(secs => round(p_dias * 86400)::double precision)
$$
/
CREATE FUNCTION public.dias_entre(p_data timestamp, p_desde timestamp) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$
    SELECT (extract(epoch FROM p_data - p_desde) / 86400)::double precision
$$
/
CREATE FUNCTION public.lpad(p_numero numeric, p_tamanho integer, p_preenchimento text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.lpad(p_numero::text, p_tamanho, p_preenchimento)
$$
/
CREATE FUNCTION public.rpad(p_numero numeric, p_tamanho integer, p_preenchimento text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.rpad(p_numero::text, p_tamanho, p_preenchimento)
$$
/
CREATE VIEW public.dual AS SELECT 'X'::varchar(1) AS dummy
/
