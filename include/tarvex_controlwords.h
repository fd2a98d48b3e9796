/* The token vocabulary shared by the office readers of the import library
 * and the formatted text engine: the control-word record, the ids of the
 * sorted control-word table (ids 0-690 are the keywords in byte order,
 * 691-706 fixed records) and the token record the readers fill. The
 * engine compares these same ids. */
#ifndef TARVEX_CONTROLWORDS_H
#define TARVEX_CONTROLWORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the engine treats a control word. */
typedef enum ControlWordKind {
  CWK_NONE = 0,         /* only the empty record 691 */
  CWK_SYMBOL = 1,       /* stands for itself (a character, a break, a reset) */
  CWK_VALUE = 2,        /* handled by its id, uses its parameter */
  CWK_CHOICE = 3,       /* stores its own id in the slot of its property */
  CWK_SLOT = 4,         /* stores its parameter in the slot of its property */
  CWK_DESTINATION = 5,  /* opens a destination */
  CWK_DEST_VALUE = 6,   /* a destination that stores its parameter too */
  CWK_SPECIAL = 7       /* bin, dpshadow, dptxbxtext */
} ControlWordKind;

/* Bytes of a record's keyword field (keyword and its NUL). */
#define CW_KEYWORD_SIZE 26
/* The longest keyword of the table. */
#define CW_KEYWORD_MAX 20
/* The parameter of a word that has none: a 16-bit setting without a value. */
#define CW_NO_VALUE 31681

/* One record of the control-word table. */
typedef struct ControlWord {
  uint32_t kind;                    /* ControlWordKind */
  uint32_t id;                      /* its own index (0 in the empty record) */
  char keyword[CW_KEYWORD_SIZE];    /* lower case, NUL-terminated; the symbol for 692-701 */
  uint32_t destination;             /* 1: a destination word */
  uint16_t defaultParameter;        /* kind 4: the parameter of a word written without one */
  uint32_t property;                /* kinds 3, 4, 6: the engine's reader-state slot (0-611) */
} ControlWord;

/* Ids of the table: the keywords in byte order, then the fixed records. */
typedef enum ControlWordId {
  CW_ab = 0, CW_absh, CW_absw, CW_acaps, CW_acf, CW_additive, CW_adn, CW_aenddoc, CW_aendnotes, CW_aexpnd,
  CW_af, CW_afs, CW_aftnbj, CW_aftncn, CW_aftnnalc, CW_aftnnar, CW_aftnnauc, CW_aftnnchi, CW_aftnnrlc,
  CW_aftnnruc, CW_aftnrestart, CW_aftnrstcont, CW_aftnsep, CW_aftnsepc, CW_aftnstart, CW_aftntj, CW_ai,
  CW_alang, CW_allprot, CW_alt, CW_annotation, CW_annotprot, CW_ansi, CW_aoutl, CW_ascaps, CW_ashad,
  CW_astrike, CW_atnauthor, CW_atnicn, CW_atnid, CW_atnref, CW_atntime, CW_atrfend, CW_atrfstart, CW_aul,
  CW_auld, CW_auldb, CW_aulnone, CW_aulw, CW_aup, CW_author, CW_b, CW_bgbdiag, CW_bgcross, CW_bgdcross,
  CW_bgdkbdiag, CW_bgdkcross, CW_bgdkdcross, CW_bgdkfdiag, CW_bgdkhoriz, CW_bgdkvert, CW_bgfdiag, CW_bghoriz,
  CW_bgvert, CW_bin, CW_binfsxn, CW_binsxn, CW_bkmkcolf, CW_bkmkcoll, CW_bkmkend, CW_bkmkpub, CW_bkmkstart,
  CW_blue, CW_box, CW_brdrb, CW_brdrbar, CW_brdrbtw, CW_brdrcf, CW_brdrdash, CW_brdrdb, CW_brdrdot,
  CW_brdrhair, CW_brdrl, CW_brdrr, CW_brdrs, CW_brdrsh, CW_brdrt, CW_brdrth, CW_brdrw, CW_brkfrm, CW_brsp,
  CW_bullet, CW_buptim, CW_bxe, CW_caps, CW_cb, CW_cbpat, CW_cchs, CW_cell, CW_cellx, CW_cf, CW_cfpat,
  CW_chatn, CW_chdate, CW_chdpa, CW_chdpl, CW_chftn, CW_chftnsep, CW_chftnsepc, CW_chpgn, CW_chtime,
  CW_clbgbdiag, CW_clbgcross, CW_clbgdkbdiag, CW_clbgdkcross, CW_clbgdkdcross, CW_clbgdkfdiag, CW_clbgdkhor,
  CW_clbgdkvert, CW_clbgfdiag, CW_clbghoriz, CW_clbgvert, CW_clbrdrb, CW_clbrdrl, CW_clbrdrr, CW_clbrdrt,
  CW_clcbpat, CW_clcfpat, CW_clmgf, CW_clmrg, CW_clshdng, CW_colno, CW_colortbl, CW_cols, CW_colsr, CW_colsx,
  CW_column, CW_colw, CW_comment, CW_cpg, CW_creatim, CW_cs, CW_ctrl, CW_cvmme, CW_deff, CW_defformat,
  CW_deflang, CW_deftab, CW_deleted, CW_dfrmtxtx, CW_dfrmtxty, CW_dibitmap, CW_dn, CW_do, CW_dobxcolumn,
  CW_dobxmargin, CW_dobxpage, CW_dobymargin, CW_dobypage, CW_dobypara, CW_doccomm, CW_doctemp, CW_dodhgt,
  CW_dolock, CW_dparc, CW_dparcflipx, CW_dparcflipy, CW_dpcallout, CW_dpellipse, CW_dpfillbgcb,
  CW_dpfillbgcg, CW_dpfillbgcr, CW_dpfillbggray, CW_dpfillfgcb, CW_dpfillfgcg, CW_dpfillfgcr,
  CW_dpfillfggray, CW_dpfillpat, CW_dpgroup, CW_dpline, CW_dplinecob, CW_dplinecog, CW_dplinecor,
  CW_dplinedado, CW_dplinedadodo, CW_dplinedash, CW_dplinedot, CW_dplinegray, CW_dplinehollow,
  CW_dplinesolid, CW_dplinew, CW_dppolycount, CW_dppolygon, CW_dppolyline, CW_dpptx, CW_dppty, CW_dprect,
  CW_dproundr, CW_dpshadow, CW_dpshadx, CW_dpshady, CW_dptxbx, CW_dptxbxmar, CW_dptxbxtext, CW_dpx,
  CW_dpxsize, CW_dpy, CW_dpysize, CW_dropcapli, CW_dropcapt, CW_ds, CW_dxfrtext, CW_dy, CW_edmins, CW_emdash,
  CW_emspace, CW_endash, CW_enddoc, CW_endnhere, CW_endnotes, CW_enspace, CW_expnd, CW_expndtw, CW_f,
  CW_facingp, CW_falt, CW_fbidi, CW_fcharset, CW_fdecor, CW_fet, CW_fi, CW_fid, CW_field, CW_file,
  CW_filetbl, CW_fldalt, CW_flddirty, CW_fldedit, CW_fldinst, CW_fldlock, CW_fldpriv, CW_fldrslt, CW_fmodern,
  CW_fn, CW_fnetwork, CW_fnil, CW_fontemb, CW_fontfile, CW_fonttbl, CW_footer, CW_footerf, CW_footerl,
  CW_footerr, CW_footery, CW_footnote, CW_formdisp, CW_formprot, CW_formshade, CW_fosnum, CW_fprq,
  CW_fracwidth, CW_frelative, CW_froman, CW_fs, CW_fscript, CW_fswiss, CW_ftech, CW_ftnbj, CW_ftncn,
  CW_ftnil, CW_ftnnalc, CW_ftnnar, CW_ftnnauc, CW_ftnnchi, CW_ftnnrlc, CW_ftnnruc, CW_ftnrestart,
  CW_ftnrstcont, CW_ftnrstpg, CW_ftnsep, CW_ftnsepc, CW_ftnstart, CW_ftntj, CW_fttruetype, CW_fvaliddos,
  CW_fvalidhpfs, CW_fvalidmac, CW_fvalidntfs, CW_green, CW_gutter, CW_guttersxn, CW_header, CW_headerf,
  CW_headerl, CW_headerr, CW_headery, CW_hr, CW_hyphauto, CW_hyphcaps, CW_hyphconsec, CW_hyphhotz,
  CW_hyphpar, CW_i, CW_id, CW_info, CW_intbl, CW_ixe, CW_keep, CW_keepn, CW_kerning, CW_keycode, CW_keywords,
  CW_landscape, CW_lang, CW_ldblquote, CW_level, CW_li, CW_line, CW_linebetcol, CW_linecont, CW_linemode,
  CW_lineppage, CW_linerestart, CW_linestart, CW_linestarts, CW_linex, CW_linkself, CW_linkstyles,
  CW_lndscpsxn, CW_lquote, CW_ltrch, CW_ltrdoc, CW_ltrmark, CW_ltrpar, CW_ltrrow, CW_ltrsect, CW_mac,
  CW_macpict, CW_makebackup, CW_margb, CW_margbsxn, CW_margl, CW_marglsxn, CW_margmirror, CW_margr,
  CW_margrsxn, CW_margt, CW_margtsxn, CW_min, CW_mo, CW_nextfile, CW_nocolbal, CW_noextrasprl, CW_nofchars,
  CW_nofpages, CW_nofwords, CW_noline, CW_nosupersub, CW_notabind, CW_nowidowctlpar, CW_nowrap, CW_objalias,
  CW_objalign, CW_objautlink, CW_objclass, CW_objcropb, CW_objcropl, CW_objcropr, CW_objcropt, CW_objdata,
  CW_object, CW_objemb, CW_objh, CW_objicemb, CW_objlink, CW_objlock, CW_objname, CW_objpub, CW_objscalex,
  CW_objscaley, CW_objsect, CW_objsetsize, CW_objsub, CW_objtime, CW_objtransy, CW_objupdate, CW_objw,
  CW_operator, CW_otblrul, CW_outl, CW_page, CW_pagebb, CW_paperh, CW_paperw, CW_par, CW_pard, CW_pc, CW_pca,
  CW_pghsxn, CW_pgncont, CW_pgndec, CW_pgnhn, CW_pgnhnsc, CW_pgnhnsh, CW_pgnhnsm, CW_pgnhnsn, CW_pgnhnsp,
  CW_pgnlcltr, CW_pgnlcrm, CW_pgnrestart, CW_pgnstart, CW_pgnstarts, CW_pgnucltr, CW_pgnucrm, CW_pgnx,
  CW_pgny, CW_pgwsxn, CW_phcol, CW_phmrg, CW_phpg, CW_picbmp, CW_picbpp, CW_piccropb, CW_piccropl,
  CW_piccropr, CW_piccropt, CW_pich, CW_pichgoal, CW_picscaled, CW_picscalex, CW_picscaley, CW_pict, CW_picw,
  CW_picwgoal, CW_plain, CW_pmmetafile, CW_pn, CW_pnacross, CW_pnb, CW_pncaps, CW_pncard, CW_pncf, CW_pndec,
  CW_pnf, CW_pnfs, CW_pnhang, CW_pni, CW_pnindent, CW_pnlcltr, CW_pnlcrm, CW_pnlvl, CW_pnlvlblt,
  CW_pnlvlbody, CW_pnlvlcont, CW_pnnumonce, CW_pnord, CW_pnordt, CW_pnprev, CW_pnqc, CW_pnql, CW_pnqr,
  CW_pnrestart, CW_pnscaps, CW_pnseclvl, CW_pnsp, CW_pnstart, CW_pnstrike, CW_pntext, CW_pntxta, CW_pntxtb,
  CW_pnucltr, CW_pnucrm, CW_pnul, CW_pnuld, CW_pnuldb, CW_pnulnone, CW_pnulw, CW_posnegx, CW_posnegy,
  CW_posx, CW_posxc, CW_posxi, CW_posxl, CW_posxo, CW_posxr, CW_posy, CW_posyb, CW_posyc, CW_posyil,
  CW_posyt, CW_prcolbl, CW_printdata, CW_printim, CW_psover, CW_psz, CW_pubauto, CW_pvmrg, CW_pvpara,
  CW_pvpg, CW_qc, CW_qj, CW_ql, CW_qr, CW_rdblquote, CW_red, CW_result, CW_revauth, CW_revbar, CW_revdttm,
  CW_revised, CW_revisions, CW_revprop, CW_revprot, CW_revtim, CW_ri, CW_row, CW_rquote, CW_rsltbmp,
  CW_rsltmerge, CW_rsltpict, CW_rsltrtf, CW_rslttxt, CW_rtf, CW_rtlch, CW_rtldoc, CW_rtlmark, CW_rtlpar,
  CW_rtlrow, CW_rtlsect, CW_rxe, CW_s, CW_sa, CW_sb, CW_sbasedon, CW_sbkcol, CW_sbkeven, CW_sbknone,
  CW_sbkodd, CW_sbkpage, CW_sbys, CW_scaps, CW_sec, CW_sect, CW_sectd, CW_sectnum, CW_sectunlocked, CW_shad,
  CW_shading, CW_shift, CW_sl, CW_slmult, CW_snext, CW_softcol, CW_softlheight, CW_softline, CW_softpage,
  CW_sprsspbf, CW_sprstsp, CW_strike, CW_stylesheet, CW_sub, CW_subdocument, CW_subject, CW_super, CW_swpbdr,
  CW_tab, CW_tarvexabstabs, CW_tarvexalt, CW_tarvexcellspan, CW_tarvexcellwrap, CW_tarvexcellxp,
  CW_tarvexclforcedspread, CW_tarvexclorient, CW_tarvexclvertalb, CW_tarvexclvertalc, CW_tarvexclvertalj,
  CW_tarvexclvertalt, CW_tarvexcolblock, CW_tarvexcolnews, CW_tarvexcolsrf, CW_tarvexcolwf,
  CW_tarvexfillstyle, CW_tarvexfine, CW_tarvexfinef, CW_tarvexfstw, CW_tarvexftacad10, CW_tarvexftacad11,
  CW_tarvexftacad12, CW_tarvexftacad13, CW_tarvexftacad9, CW_tarvexfthalo, CW_tarvexfthershey,
  CW_tarvexftme10, CW_tarvexftugly, CW_tarvexgridlines, CW_tarvexlarge, CW_tarvexlargef,
  CW_tarvexlinecapround, CW_tarvexlinecapsquar, CW_tarvexlineqc, CW_tarvexlineqr, CW_tarvexnosub,
  CW_tarvexnosuper, CW_tarvexpgborder, CW_tarvexpgexpandx, CW_tarvexpgexpandy, CW_tarvexpghsxnp,
  CW_tarvexpgpresent, CW_tarvexpgwsxnp, CW_tarvexqa, CW_tarvexsaf, CW_tarvexscapsf, CW_tarvexsetstyles,
  CW_tarvexslextra, CW_tarvexslf, CW_tarvexsmall, CW_tarvexsmallf, CW_tarvexspreadsht, CW_tarvexsubf,
  CW_tarvexsupf, CW_tarvexsuppressf, CW_tarvexsuppressh, CW_tarvextabboth, CW_tarvextabd, CW_tarvextabdel,
  CW_tarvextabmargin, CW_tarvextabrelease, CW_tarvexvlarge, CW_tarvexvlargef, CW_tarvexwpbaseline,
  CW_tarvexxlarge, CW_tarvexxlargef, CW_tb, CW_tc, CW_tcf, CW_tcl, CW_tcn, CW_template, CW_title, CW_titlepg,
  CW_tldot, CW_tleq, CW_tlhyph, CW_tlth, CW_tlul, CW_tqc, CW_tqdec, CW_tqr, CW_transmf, CW_trbrdrb,
  CW_trbrdrh, CW_trbrdrl, CW_trbrdrr, CW_trbrdrt, CW_trbrdrv, CW_trgaph, CW_trhdr, CW_trkeep, CW_trleft,
  CW_trowd, CW_trqc, CW_trql, CW_trqr, CW_trrh, CW_tx, CW_txe, CW_ul, CW_uld, CW_uldb, CW_ulnone, CW_ulw,
  CW_up, CW_v, CW_vern, CW_version, CW_vertalb, CW_vertalc, CW_vertalj, CW_vertalt, CW_wbitmap,
  CW_wbmbitspixel, CW_wbmplanes, CW_wbmwidthbytes, CW_widowctrl, CW_wmetafile, CW_wraptrsp, CW_xe, CW_xef,
  CW_yr, CW_zwj, CW_zwnj,
  CW_EMPTY = 691,           /* empty record, never emitted */
  CW_SYM_BAR = 692,         /* \| */
  CW_SYM_UNDERSCORE = 693,  /* \_ non-breaking hyphen */
  CW_SYM_TILDE = 694,       /* \~ non-breaking space */
  CW_SYM_HYPHEN = 695,      /* \- optional hyphen */
  CW_SYM_COLON = 696,       /* \: */
  CW_SYM_STAR = 697,        /* \* before an ignorable destination */
  CW_SYM_LBRACE = 698,      /* \{ */
  CW_SYM_RBRACE = 699,      /* \} */
  CW_SYM_BACKSLASH = 700,   /* \\ */
  CW_SYM_CHAR = 701,        /* a character given by its code in the parameter */
  CW_GROUP_OPEN = 702,      /* { */
  CW_GROUP_CLOSE = 703,     /* } */
  CW_UNKNOWN = 704,         /* unknown control word (and a NUL byte from the RTF tokenizer) */
  CW_UNKNOWN_DEST = 705,    /* unknown word right after \* */
  CW_TEXT = 706,            /* text */
  CW_COUNT = 707
} ControlWordId;

/* Keywords in the table (ids 0 to 690). */
#define CW_KEYWORD_COUNT 691

/* Length and parameter of a token, or the byte count of a \bin token and of
 * the data tokens that follow it. */
typedef struct TokenWord {
  uint16_t length;    /* text bytes, or the keyword's length */
  int16_t parameter;  /* 16-bit two's complement; CW_NO_VALUE when none */
} TokenWord;
typedef union TokenSize {
  TokenWord word;
  uint32_t count;     /* \bin: the bytes of binary data */
} TokenSize;

/* One token of the stream the office readers hand to the engine. */
typedef struct Token {
  uint32_t id;                  /* ControlWordId */
  const ControlWord* record;    /* the record of that id */
  const char* text;             /* text (706), binary data, or the keyword in the read buffer */
  TokenSize size;
} Token;

#ifdef __cplusplus
}
#endif

#endif
